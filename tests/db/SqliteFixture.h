// A project database for the database layer's tests: a real SQLite file in a
// temporary directory, reached by each of the two engines as the run reaches
// the embedded database: SQLite's own library, and the driver manager with
// the SQLite ODBC driver and the program's own connection string. The tests
// of the behaviour both share run once per engine from one table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <tuple>
#include <type_traits>

#include <gtest/gtest.h>

#include "db/CScheduleDatabase.h"
#include "db/EmbeddedDatabase.h"
#include "support/TestSupport.h"

namespace schedconv::test {

inline const EmbeddedEngine kEngines[] = {EmbeddedEngine::Library, EmbeddedEngine::OdbcDriver};

inline std::string EngineName(EmbeddedEngine engine) {
  return engine == EmbeddedEngine::Library ? "Library" : "OdbcDriver";
}

// How many of this process's file descriptors are open on `file`: the engine
// holds the database file open exactly while it is connected.
inline int DescriptorsOpenOn(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(file, error);
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError) == target && !linkError) {
      ++count;
    }
  }
  return count;
}

// A statement SQLite refused, as each engine reports it: the library with the
// extended result code, its text and SQLite's message; the ODBC driver with
// the primary result code, SQLSTATE HY000, its component tag and the message
// followed by that code.
struct Refusal {
  unsigned code;         // the extended result code
  const char* meaning;   // sqlite3_errstr's text for it
  const char* message;   // sqlite3_errmsg
  unsigned primaryCode;  // what the driver reports
};

inline std::string ReportOf(EmbeddedEngine engine, const Refusal& refusal,
                            const std::string& query) {
  char head[64];
  if (engine == EmbeddedEngine::OdbcDriver) {
    std::snprintf(head, sizeof head, "Code = %08x\n", refusal.primaryCode);
    return "Error:\n" + std::string(head) + "Code meaning = HY000\nSource = [SQLite]\n" +
           "Description = " + refusal.message + " (" + std::to_string(refusal.primaryCode) +
           ")\n\nQuery:" + query;
  }
  std::snprintf(head, sizeof head, "Code = %08x\n", refusal.code);
  return "Error:\n" + std::string(head) + "Code meaning = " + refusal.meaning +
         "\nSource = SQLite\nDescription = " + refusal.message + "\n\nQuery:" + query;
}

// An operation on a connection that is not open.
inline std::string ClosedConnectionReport(const std::string& query) {
  return "Error:\nCode = 800a0e78\nCode meaning = Operation is not allowed when the object is "
         "closed.\nSource = (null)\nDescription = (null)\n\nQuery:" +
         query;
}

// The code of the error a cursor operation raises; 0 when it raises none.
template <typename Operation>
std::uint32_t RaisedCode(Operation&& operation) {
  try {
    operation();
  } catch (const CScheduleError& error) {
    return error.code;
  }
  return 0;
}

// A test run once per engine; the engine is the parameter, or the first part
// of it.
template <typename Param>
class EngineTestWith : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    UseTestOdbcDrivers();
    RunSqlite(database_, "CREATE TABLE t (id INTEGER, name TEXT);");
  }

  [[nodiscard]] EmbeddedEngine Engine() const {
    if constexpr (std::is_same_v<Param, EmbeddedEngine>) {
      return this->GetParam();
    } else {
      return std::get<0>(this->GetParam());
    }
  }
  [[nodiscard]] int Open(CScheduleDatabase& database) const { return Open(database, database_); }
  [[nodiscard]] int Open(CScheduleDatabase& database, const std::filesystem::path& file) const {
    return database.OpenEmbedded(file.string(), Engine());
  }
  [[nodiscard]] std::string ReportOf(const Refusal& refusal, const std::string& query) const {
    return test::ReportOf(Engine(), refusal, query);
  }

  TempDir directory_{"schedconv-db"};
  std::filesystem::path database_ = directory_.path() / "REPORTS.sqlite";
};

using EngineTest = EngineTestWith<EmbeddedEngine>;

inline std::string EngineTestName(const ::testing::TestParamInfo<EmbeddedEngine>& info) {
  return EngineName(info.param);
}

// Refusals the tests provoke.
inline constexpr Refusal kNoSuchTable{1, "SQL logic error", "no such table: nosuch", 1};
inline constexpr Refusal kNoSuchColumn{1, "SQL logic error", "no such column: nosuch", 1};

}  // namespace schedconv::test
