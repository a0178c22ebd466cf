// The ODBC calls that carry text. On Windows they are the wide (W) functions,
// every text converted between the ANSI code page and UTF-16 at the call; on
// POSIX the narrow functions take the bytes as they are (a connection string
// goes wide, as UTF-16, where the caller asks for it). This pair of files is
// the only place of the database layer that knows the difference.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/CScheduleDatabase.h"
#include "db/SqlServerClient.h"

namespace schedconv::odbc {

// The text functions below raise CScheduleError with kErrorOutOfMemory when a
// text cannot be converted for the call.

// SQLDriverConnect with SQL_DRIVER_NOPROMPT and no window; on POSIX the wide
// call, with the UTF-8 text as UTF-16, when `call` asks for it.
SQLRETURN DriverConnect(SQLHDBC connection, const std::string& connectionString,
                        ConnectCall call);

// SQLExecDirect of a statement or batch.
SQLRETURN ExecDirect(SQLHSTMT statement, const std::string& sql);

// SQLSTATE, native error and message of one record.
using DiagnosticRecord = ConnectionDiagnostic;

// Every diagnostic record the handle holds, first to last.
std::vector<DiagnosticRecord> DiagnosticRecords(SQLSMALLINT handleType, SQLHANDLE handle);

// Every driver the driver manager lists on `environment` (SQLDrivers): its
// name and the library its Driver attribute names.
std::vector<InstalledDriver> Drivers(SQLHENV environment);

// The length of the program's text in UTF-16 code units, as the server counts
// the characters of a name.
std::size_t Utf16Length(std::string_view text);

// A text item of SQLGetInfo (such as SQL_DBMS_NAME); empty when it cannot be had.
std::string InfoText(SQLHDBC connection, SQLUSMALLINT infoType);

struct ColumnDescription {
  std::string name;
  SQLSMALLINT dataType = 0;
};

// SQLDescribeCol of a result column, numbered from 1.
SQLRETURN DescribeColumn(SQLHSTMT statement, SQLUSMALLINT column, ColumnDescription& description);

// Reads text values of the current row with SQLGetData, piece by piece.
class TextDataReader {
 public:
  // Appends the column's value to `buffer`; `isNull` tells a null value.
  SQLRETURN Append(SQLHSTMT statement, SQLUSMALLINT column, std::string& buffer, bool& isNull);

 private:
  std::basic_string<SQLWCHAR> wide_;  // scratch for the wide value (Windows)
};

// Input parameters of one statement, bound in order from 1. The texts and
// this object must outlive the statement's execution.
class TextParameterBinding {
 public:
  SQLRETURN Bind(SQLHSTMT statement, std::span<const std::string> texts, bool unicodeText);

 private:
  std::vector<SQLLEN> lengths_;
  std::vector<std::basic_string<SQLWCHAR>> wide_;  // converted texts (Windows)
};

}  // namespace schedconv::odbc
