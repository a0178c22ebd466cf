// The ODBC calls that carry text, each written once over one character type:
// on Windows the wide (W) functions, every text converted between the ANSI
// code page and UTF-16 at the call; on POSIX the narrow functions, which take
// the program's bytes as they are (a connection string goes wide, as UTF-16,
// where the driver's traits ask for it). With TextEncodings, which converts
// the characters, this is the only place of the database layer that knows
// the platforms' texts differ. The ODBC headers are included here and nowhere
// else.
#pragma once

#ifdef _WIN32
#include <windows.h>  // before the ODBC headers, which build on its types
#endif

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/OdbcDrivers.h"
#include "db/SqlServerClient.h"

namespace schedconv::odbc {

// The character type of the ODBC calls that carry text, the C type that asks
// a driver for it, and the name of each such call.
#ifdef _WIN32
using Char = SQLWCHAR;
inline constexpr SQLSMALLINT kCharType = SQL_C_WCHAR;
#define SCHEDCONV_ODBC_TEXT_CALL(function) ::function##W
#else
using Char = SQLCHAR;
inline constexpr SQLSMALLINT kCharType = SQL_C_CHAR;
#define SCHEDCONV_ODBC_TEXT_CALL(function) ::function
#endif
using Text = std::basic_string<Char>;

// A call's result that carries on: success, with or without information.
inline bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The functions below raise CScheduleError with kErrorOutOfMemory when a
// text cannot be converted for the call.

// The program's text in the calls' characters.
Text ToCallText(std::string_view text);
// The calls' characters appended to `out` as the program's text.
void AppendFromCallText(const Char* text, std::size_t count, std::string& out);

// SQLDriverConnect with SQL_DRIVER_NOPROMPT and no window; the wide call,
// the text as UTF-16, when `call` asks for it (the Windows build's calls are
// all wide).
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
  Text pieces_;  // a value in characters that need converting as a whole
};

// Input parameters of one statement, bound in order from 1. This object must
// outlive the statement's execution.
class TextParameterBinding {
 public:
  SQLRETURN Bind(SQLHSTMT statement, std::span<const std::string> texts, bool unicodeText);

 private:
  std::vector<SQLLEN> lengths_;
  std::vector<Text> texts_;  // the texts in the calls' characters
};

}  // namespace schedconv::odbc
