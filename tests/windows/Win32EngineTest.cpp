// The database layer's SQLite engine on Windows: the program's texts are in
// the ANSI code page and SQLite's are UTF-8, so paths, statements, parameters,
// values and reports are converted at the library's calls. The expectations
// are made with the system's own conversions, whatever the code page is.
#include <gtest/gtest.h>
#include <sqlite3.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "db/CScheduleDatabase.h"
#include "db/CScheduleRecordset.h"

namespace schedconv {
namespace {

std::string InCodePage(UINT codePage, const std::wstring& text) {
  const int length = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
  return out;
}

std::string Ansi(const std::wstring& text) { return InCodePage(CP_ACP, text); }
std::string Utf8(const std::wstring& text) { return InCodePage(CP_UTF8, text); }

// A fresh folder below the Windows temporary folder whose name holds a
// letter beyond ASCII and the characters a connection string cannot carry.
std::wstring NewFolder() {
  std::array<wchar_t, MAX_PATH + 1> temp{};
  const DWORD length = ::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
  EXPECT_GT(length, 0U);
  const std::wstring folder = std::wstring(temp.data(), length) +
                              L"schedconv Caf\u00e9 {x}; it's " +
                              std::to_wstring(::GetCurrentProcessId());
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// Runs SQL on the database with SQLite's own UTF-8 interface.
void RunUtf8(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
}

std::vector<std::string> QueryUtf8(const std::string& path, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// Wine gives process ids out again, so the folder of an earlier test process
// may have the same name: each test starts without a database there and
// leaves none behind.
void RemoveDatabase(const std::wstring& folder) {
  ::DeleteFileW((folder + L"\\REPORTS.sqlite").c_str());
  ::DeleteFileW((folder + L"\\REPORTS.sqlite-journal").c_str());
}

class Win32EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveDatabase(folder_);
    RunUtf8(utf8Path_, Utf8(L"CREATE TABLE t (s TEXT); INSERT INTO t VALUES ('Gr\u00f6\u00dfe');"));
  }
  void TearDown() override {
    RemoveDatabase(folder_);
    ::RemoveDirectoryW(folder_.c_str());
  }

  std::wstring folder_ = NewFolder();
  std::string utf8Path_ = Utf8(folder_ + L"\\REPORTS.sqlite");
  std::string ansiPath_ = Ansi(folder_ + L"\\REPORTS.sqlite");
};

TEST_F(Win32EngineTest, OpensTheFileNamedInTheAnsiCodePage) {
  CScheduleDatabase database;
  ASSERT_EQ(database.OpenEmbedded(ansiPath_, EmbeddedEngine::Library), 1) << ansiPath_;
  EXPECT_EQ(database.DbmsName(), "SQLite");
  EXPECT_EQ(database.Execute("DELETE FROM t WHERE s = 'none'"), 1) << database.ReportText();
  EXPECT_EQ(database.OpenEmbedded(Ansi(folder_ + L"\\missing.sqlite"), EmbeddedEngine::Library), 0);
  EXPECT_EQ(::GetFileAttributesW((folder_ + L"\\missing.sqlite").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Win32EngineTest, TextsCrossInBothDirections) {
  CScheduleDatabase database;
  ASSERT_EQ(database.OpenEmbedded(ansiPath_, EmbeddedEngine::Library), 1);
  ASSERT_EQ(database.Execute(Ansi(L"INSERT INTO t VALUES ('Caf\u00e9')")), 1)
      << database.ReportText();
  const std::vector<std::string> parameter = {Ansi(L"\u00c4rger")};
  ASSERT_EQ(database.Execute("INSERT INTO t VALUES (?)", parameter), 1) << database.ReportText();
  EXPECT_EQ(QueryUtf8(utf8Path_, "SELECT s FROM t ORDER BY rowid"),
            (std::vector<std::string>{Utf8(L"Gr\u00f6\u00dfe"), Utf8(L"Caf\u00e9"),
                                      Utf8(L"\u00c4rger")}));

  CScheduleRecordset recordset(database);
  ASSERT_EQ(recordset.Open("SELECT s FROM t ORDER BY rowid"), 1);
  for (const std::wstring& text : {std::wstring(L"Gr\u00f6\u00dfe"), std::wstring(L"Caf\u00e9"),
                                   std::wstring(L"\u00c4rger")}) {
    CFieldValue value;
    ASSERT_EQ(recordset.GetFieldValue("s", value), 1);
    EXPECT_EQ(value, CFieldValue{Ansi(text)});
    recordset.MoveNext();
  }
}

TEST_F(Win32EngineTest, TheReportCarriesTheMessageInTheAnsiCodePage) {
  CScheduleDatabase database;
  ASSERT_EQ(database.OpenEmbedded(ansiPath_, EmbeddedEngine::Library), 1);
  const std::string statement = Ansi(L"INSERT INTO t\u00e4 VALUES (1)");
  EXPECT_EQ(database.Execute(statement), 0);
  EXPECT_EQ(std::string(database.ReportText()),
            "Error:\nCode = 00000001\nCode meaning = SQL logic error\nSource = SQLite\n"
            "Description = " +
                Ansi(L"no such table: t\u00e4") + "\n\nQuery:" + statement);
}

}  // namespace
}  // namespace schedconv
