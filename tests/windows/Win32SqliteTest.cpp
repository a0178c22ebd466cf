// SQLite as both builds compile it from Debian's source: the release of the
// machine's Debian package, working on Windows files, and keeping every value
// exactly as stored.
#include <gtest/gtest.h>
#include <sqlite3.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace schedconv {
namespace {

struct ConnectionCloser {
  void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// A fresh folder below the Windows temporary folder, its name holding the
// characters a project folder may hold and a connection string may not.
std::string NewFolder() {
  std::array<char, MAX_PATH + 1> temp{};
  const DWORD length = ::GetTempPathA(static_cast<DWORD>(temp.size()), temp.data());
  EXPECT_GT(length, 0U);
  const std::string folder = std::string(temp.data(), length) + "schedconv {sqlite}; it's " +
                             std::to_string(::GetCurrentProcessId());
  ::CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

Connection Open(const std::string& path, int flags, int& rc) {
  sqlite3* connection = nullptr;
  rc = sqlite3_open_v2(path.c_str(), &connection, flags, nullptr);
  return Connection(connection);
}

Statement Prepare(sqlite3* connection, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr), SQLITE_OK)
      << sqlite3_errmsg(connection);
  return Statement(statement);
}

TEST(Win32Sqlite, IsTheReleaseOfDebiansSourcePackage) {
  // The Debian source version, e.g. 3.40.1-2+deb12u2, begins with SQLite's own.
  const std::string debianVersion = SCHEDCONV_SQLITE_DEBIAN_VERSION;
  EXPECT_EQ(debianVersion.rfind(std::string(sqlite3_libversion()) + "-", 0), 0U)
      << sqlite3_libversion() << " from " << debianVersion;
}

TEST(Win32Sqlite, OpeningWithoutCreateRefusesAMissingFile) {
  const std::string path = NewFolder() + "\\missing.sqlite";
  int rc = SQLITE_OK;
  const Connection connection = Open(path, SQLITE_OPEN_READWRITE, rc);
  EXPECT_EQ(rc, SQLITE_CANTOPEN);
  EXPECT_EQ(::GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Win32Sqlite, KeepsRealsAndIntegersBitForBitInAWindowsFile) {
  const std::string path = NewFolder() + "\\REPORTS.sqlite";
  ::DeleteFileA(path.c_str());
  int rc = SQLITE_OK;
  Connection connection = Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, rc);
  ASSERT_EQ(rc, SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(connection.get(), "CREATE TABLE v (r FLOAT, i INTEGER)", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);

  // Values just beside truncation and rounding boundaries, and the integer
  // extremes: a conversion through text with 15 digits would change each.
  const std::array<double, 5> reals{
      std::bit_cast<double>(0x4007FFFFFFFFFFFFULL),  // 2.9999999999999996
      std::bit_cast<double>(0x3FD0000000000001ULL),  // 0.25000000000000006
      std::bit_cast<double>(0x401D000000000001ULL),  // 7.2500000000000009
      0.1 + 0.2, std::numeric_limits<double>::denorm_min()};
  const std::array<std::int64_t, 5> integers{std::numeric_limits<std::int64_t>::min(),
                                             std::numeric_limits<std::int64_t>::max(), -1, 0,
                                             9007199254740993LL};
  {
    const Statement insert = Prepare(connection.get(), "INSERT INTO v VALUES (?, ?)");
    for (std::size_t k = 0; k < reals.size(); ++k) {
      sqlite3_bind_double(insert.get(), 1, reals[k]);
      sqlite3_bind_int64(insert.get(), 2, integers[k]);
      ASSERT_EQ(sqlite3_step(insert.get()), SQLITE_DONE);
      sqlite3_reset(insert.get());
    }
  }
  connection.reset();  // the values come back from the file, not from a cache

  connection = Open(path, SQLITE_OPEN_READWRITE, rc);
  ASSERT_EQ(rc, SQLITE_OK);
  const Statement select = Prepare(connection.get(), "SELECT r, i FROM v ORDER BY rowid");
  for (std::size_t k = 0; k < reals.size(); ++k) {
    ASSERT_EQ(sqlite3_step(select.get()), SQLITE_ROW);
    ASSERT_EQ(sqlite3_column_type(select.get(), 0), SQLITE_FLOAT);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(sqlite3_column_double(select.get(), 0)),
              std::bit_cast<std::uint64_t>(reals[k]))
        << k;
    EXPECT_EQ(sqlite3_column_int64(select.get(), 1), integers[k]) << k;
  }
  EXPECT_EQ(sqlite3_step(select.get()), SQLITE_DONE);
}

}  // namespace
}  // namespace schedconv
