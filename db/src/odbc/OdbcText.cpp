#include "OdbcText.h"

#ifndef _WIN32
#include <iconv.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <string_view>
#include <type_traits>

#include "AsciiCase.h"
#include "TextEncodings.h"
#include "db/ScheduleError.h"

namespace schedconv::odbc {
namespace {

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Size of the first buffer for names and messages; longer ones are read again
// with a buffer of their own length.
constexpr SQLSMALLINT kFirstTextCapacity = 512;

// The column size a text parameter declares: its length, at least 1.
SQLULEN ParameterColumnSize(std::size_t length) { return std::max<SQLULEN>(length, 1); }

// Parameters are numbered by a 16-bit count; more cannot be bound.
void RefuseTooManyParameters(std::size_t count) {
  if (count > USHRT_MAX) {
    throw MakeOwnError(kErrorInvalidArgument);
  }
}

// Pieces in which SQLGetData hands over a text value, terminator included.
constexpr std::size_t kTextPieceCapacity = 4096;

// The library a driver's attribute list names (Driver=...); the list is
// "keyword=value" pairs, each ended by a zero (Windows) or by a semicolon or
// a zero (unixODBC).
std::string DriverLibrary(std::string_view attributes) {
  constexpr std::string_view kKeyword = "Driver=";
  std::size_t at = 0;
  while (at < attributes.size()) {
    const std::size_t end = std::min(attributes.find_first_of(std::string_view("\0;", 2), at),
                                     attributes.size());
    const std::string_view pair = attributes.substr(at, end - at);
    if (pair.size() >= kKeyword.size() &&
        EqualIgnoringAsciiCase(pair.substr(0, kKeyword.size()), kKeyword)) {
      return std::string(pair.substr(kKeyword.size()));
    }
    at = end + 1;
  }
  return {};
}

// Capacity of a driver's name and of its attribute list; a longer one is read
// cut, which leaves a name that matches none looked for.
constexpr SQLSMALLINT kDriverTextCapacity = 1024;

#ifdef _WIN32

static_assert(std::is_same_v<SQLWCHAR, wchar_t>, "SQLWCHAR is the platform's wide character");
using WideText = std::basic_string<SQLWCHAR>;

// The ANSI code page text as UTF-16.
WideText Widen(const std::string& text) { return codepage::Widen(CP_ACP, text); }

// UTF-16 as ANSI code page text, appended to `out`.
void AppendNarrow(const SQLWCHAR* text, std::size_t count, std::string& out) {
  codepage::AppendNarrow(CP_ACP, std::wstring_view(text, count), out);
}

std::string Narrow(const SQLWCHAR* text, std::size_t count) {
  std::string out;
  AppendNarrow(text, count, out);
  return out;
}

std::string NarrowUpToZero(const SQLWCHAR* text, std::size_t capacity) {
  return Narrow(text, static_cast<std::size_t>(std::find(text, text + capacity, L'\0') - text));
}

}  // namespace

SQLRETURN DriverConnect(SQLHDBC connection, const std::string& connectionString,
                        ConnectCall /*call: always wide here*/) {
  WideText wide = Widen(connectionString);
  return ::SQLDriverConnectW(connection, nullptr, wide.data(), SQL_NTS, nullptr, 0, nullptr,
                             SQL_DRIVER_NOPROMPT);
}

SQLRETURN ExecDirect(SQLHSTMT statement, const std::string& sql) {
  WideText wide = Widen(sql);
  return ::SQLExecDirectW(statement, wide.data(), SQL_NTS);
}

std::vector<DiagnosticRecord> DiagnosticRecords(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::vector<DiagnosticRecord> records;
  for (SQLSMALLINT number = 1; number < SHRT_MAX; ++number) {
    std::array<SQLWCHAR, 6> state{};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    WideText message(static_cast<std::size_t>(kFirstTextCapacity), L'\0');
    SQLRETURN rc = ::SQLGetDiagRecW(handleType, handle, number, state.data(), &native,
                                    message.data(), kFirstTextCapacity, &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= kFirstTextCapacity && length < SHRT_MAX) {
      message.assign(static_cast<std::size_t>(length) + 1, L'\0');
      rc = ::SQLGetDiagRecW(handleType, handle, number, state.data(), &native, message.data(),
                            static_cast<SQLSMALLINT>(length + 1), &length);
    }
    if (!Succeeded(rc)) {
      break;
    }
    records.push_back(DiagnosticRecord{NarrowUpToZero(state.data(), state.size()), native,
                                       NarrowUpToZero(message.data(), message.size())});
  }
  return records;
}

std::vector<InstalledDriver> Drivers(SQLHENV environment) {
  std::vector<InstalledDriver> drivers;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    WideText name(static_cast<std::size_t>(kDriverTextCapacity), L'\0');
    WideText attributes(static_cast<std::size_t>(kDriverTextCapacity), L'\0');
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    const SQLRETURN rc =
        ::SQLDriversW(environment, direction, name.data(), kDriverTextCapacity, &nameLength,
                      attributes.data(), kDriverTextCapacity, &attributesLength);
    if (!Succeeded(rc)) {
      return drivers;
    }
    direction = SQL_FETCH_NEXT;
    std::string attributeText;
    AppendNarrow(attributes.data(), attributes.size(), attributeText);
    drivers.push_back(
        InstalledDriver{NarrowUpToZero(name.data(), name.size()), DriverLibrary(attributeText)});
  }
}

std::size_t Utf16Length(std::string_view text) { return Widen(std::string(text)).size(); }

std::string InfoText(SQLHDBC connection, SQLUSMALLINT infoType) {
  WideText text(static_cast<std::size_t>(kFirstTextCapacity), L'\0');
  SQLSMALLINT bytes = 0;
  const auto capacity = static_cast<SQLSMALLINT>(text.size() * sizeof(SQLWCHAR));
  SQLRETURN rc = ::SQLGetInfoW(connection, infoType, text.data(), capacity, &bytes);
  if (rc == SQL_SUCCESS_WITH_INFO && bytes >= capacity && bytes < SHRT_MAX - 2) {
    text.assign(static_cast<std::size_t>(bytes) / sizeof(SQLWCHAR) + 1, L'\0');
    rc = ::SQLGetInfoW(connection, infoType, text.data(), static_cast<SQLSMALLINT>(bytes + 2),
                       &bytes);
  }
  if (!Succeeded(rc)) {
    return {};
  }
  return NarrowUpToZero(text.data(), text.size());
}

SQLRETURN DescribeColumn(SQLHSTMT statement, SQLUSMALLINT column, ColumnDescription& description) {
  WideText name(static_cast<std::size_t>(kFirstTextCapacity), L'\0');
  SQLSMALLINT length = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  SQLSMALLINT nullable = 0;
  SQLRETURN rc = ::SQLDescribeColW(statement, column, name.data(), kFirstTextCapacity, &length,
                                   &description.dataType, &size, &digits, &nullable);
  if (rc == SQL_SUCCESS_WITH_INFO && length >= kFirstTextCapacity && length < SHRT_MAX) {
    name.assign(static_cast<std::size_t>(length) + 1, L'\0');
    rc = ::SQLDescribeColW(statement, column, name.data(), static_cast<SQLSMALLINT>(length + 1),
                           &length, &description.dataType, &size, &digits, &nullable);
  }
  if (Succeeded(rc)) {
    description.name = NarrowUpToZero(name.data(), name.size());
  }
  return rc;
}

SQLRETURN TextDataReader::Append(SQLHSTMT statement, SQLUSMALLINT column, std::string& buffer,
                                 bool& isNull) {
  isNull = false;
  wide_.clear();
  std::array<SQLWCHAR, kTextPieceCapacity> piece{};
  const auto pieceBytes = static_cast<SQLLEN>(piece.size() * sizeof(SQLWCHAR));
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        ::SQLGetData(statement, column, SQL_C_WCHAR, piece.data(), pieceBytes, &indicator);
    if (rc == SQL_NO_DATA) {
      break;
    }
    if (!Succeeded(rc)) {
      return rc;
    }
    if (indicator == SQL_NULL_DATA) {
      isNull = true;
      return SQL_SUCCESS;
    }
    const bool more = indicator == SQL_NO_TOTAL || indicator >= pieceBytes;
    const std::size_t count =
        more ? piece.size() - 1 : static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
    wide_.append(piece.data(), count);
    if (!more) {
      break;
    }
  }
  AppendNarrow(wide_.data(), wide_.size(), buffer);
  return SQL_SUCCESS;
}

SQLRETURN TextParameterBinding::Bind(SQLHSTMT statement, std::span<const std::string> texts,
                                     bool unicodeText) {
  RefuseTooManyParameters(texts.size());
  wide_.clear();
  wide_.reserve(texts.size());
  for (const std::string& text : texts) {
    wide_.push_back(Widen(text));
  }
  lengths_.assign(texts.size(), 0);
  const SQLSMALLINT sqlType = unicodeText ? SQL_WVARCHAR : SQL_VARCHAR;
  for (std::size_t i = 0; i < wide_.size(); ++i) {
    lengths_[i] = static_cast<SQLLEN>(wide_[i].size() * sizeof(SQLWCHAR));
    const SQLRETURN rc = ::SQLBindParameter(
        statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, sqlType,
        ParameterColumnSize(wide_[i].size()), 0, wide_[i].data(), lengths_[i], &lengths_[i]);
    if (!Succeeded(rc)) {
      return rc;
    }
  }
  return SQL_SUCCESS;
}

#else  // POSIX: the driver manager takes the bytes as they are

SQLCHAR* Bytes(const std::string& text) {
  // The narrow functions take non-const pointers but do not write through them.
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// UTF-8 text as the UTF-16 of unixODBC's wide calls, by the C library's
// converter. Raises CScheduleError with kErrorOutOfMemory when the text is
// not UTF-8 or cannot be converted.
std::basic_string<SQLWCHAR> Utf16FromUtf8(const std::string& text) {
  static_assert(sizeof(SQLWCHAR) == 2, "unixODBC's wide characters are UTF-16");
  const iconv_t converter = ::iconv_open("UTF-16LE", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw MakeOwnError(kErrorOutOfMemory);
  }
  std::string in = text;
  std::string out(text.size() * 2 + 2, '\0');
  char* inAt = in.data();
  std::size_t inLeft = in.size();
  char* outAt = out.data();
  std::size_t outLeft = out.size();
  const std::size_t converted = ::iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
  ::iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1)) {
    throw MakeOwnError(kErrorOutOfMemory);
  }
  std::basic_string<SQLWCHAR> wide((out.size() - outLeft) / 2, 0);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<SQLWCHAR>(static_cast<unsigned char>(out[2 * i]) |
                                    static_cast<unsigned char>(out[2 * i + 1]) << 8U);
  }
  return wide;
}

std::string TextUpToZero(const SQLCHAR* text, std::size_t capacity) {
  const char* chars = reinterpret_cast<const char*>(text);
  return std::string(chars, std::find(chars, chars + capacity, '\0'));
}

}  // namespace

SQLRETURN DriverConnect(SQLHDBC connection, const std::string& connectionString,
                        ConnectCall call) {
  if (call == ConnectCall::Narrow) {
    return ::SQLDriverConnect(connection, nullptr, Bytes(connectionString), SQL_NTS, nullptr, 0,
                              nullptr, SQL_DRIVER_NOPROMPT);
  }
  std::basic_string<SQLWCHAR> wide = Utf16FromUtf8(connectionString);
  return ::SQLDriverConnectW(connection, nullptr, wide.data(), SQL_NTS, nullptr, 0, nullptr,
                             SQL_DRIVER_NOPROMPT);
}

SQLRETURN ExecDirect(SQLHSTMT statement, const std::string& sql) {
  return ::SQLExecDirect(statement, Bytes(sql), SQL_NTS);
}

std::vector<DiagnosticRecord> DiagnosticRecords(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::vector<DiagnosticRecord> records;
  for (SQLSMALLINT number = 1; number < SHRT_MAX; ++number) {
    std::array<SQLCHAR, 6> state{};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::vector<SQLCHAR> message(static_cast<std::size_t>(kFirstTextCapacity));
    SQLRETURN rc = ::SQLGetDiagRec(handleType, handle, number, state.data(), &native,
                                   message.data(), kFirstTextCapacity, &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= kFirstTextCapacity && length < SHRT_MAX) {
      message.assign(static_cast<std::size_t>(length) + 1, 0);
      rc = ::SQLGetDiagRec(handleType, handle, number, state.data(), &native, message.data(),
                           static_cast<SQLSMALLINT>(length + 1), &length);
    }
    if (!Succeeded(rc)) {
      break;
    }
    records.push_back(DiagnosticRecord{TextUpToZero(state.data(), state.size()), native,
                                       TextUpToZero(message.data(), message.size())});
  }
  return records;
}

std::vector<InstalledDriver> Drivers(SQLHENV environment) {
  std::vector<InstalledDriver> drivers;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    std::vector<SQLCHAR> name(static_cast<std::size_t>(kDriverTextCapacity));
    std::vector<SQLCHAR> attributes(static_cast<std::size_t>(kDriverTextCapacity));
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    const SQLRETURN rc =
        ::SQLDrivers(environment, direction, name.data(), kDriverTextCapacity, &nameLength,
                     attributes.data(), kDriverTextCapacity, &attributesLength);
    if (!Succeeded(rc)) {
      return drivers;
    }
    direction = SQL_FETCH_NEXT;
    const std::string_view attributeText(reinterpret_cast<const char*>(attributes.data()),
                                         attributes.size());
    drivers.push_back(
        InstalledDriver{TextUpToZero(name.data(), name.size()), DriverLibrary(attributeText)});
  }
}

std::size_t Utf16Length(std::string_view text) {
  // UTF-8: one unit for each byte that starts a character, two for a character
  // beyond the Basic Multilingual Plane (a four-byte sequence).
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    units += (byte & 0xC0U) == 0x80U ? 0 : (byte >= 0xF0U ? 2 : 1);
  }
  return units;
}

std::string InfoText(SQLHDBC connection, SQLUSMALLINT infoType) {
  std::vector<SQLCHAR> text(static_cast<std::size_t>(kFirstTextCapacity));
  SQLSMALLINT length = 0;
  SQLRETURN rc = ::SQLGetInfo(connection, infoType, text.data(), kFirstTextCapacity, &length);
  if (rc == SQL_SUCCESS_WITH_INFO && length >= kFirstTextCapacity && length < SHRT_MAX) {
    text.assign(static_cast<std::size_t>(length) + 1, 0);
    rc = ::SQLGetInfo(connection, infoType, text.data(), static_cast<SQLSMALLINT>(length + 1),
                      &length);
  }
  if (!Succeeded(rc)) {
    return {};
  }
  return TextUpToZero(text.data(), text.size());
}

SQLRETURN DescribeColumn(SQLHSTMT statement, SQLUSMALLINT column, ColumnDescription& description) {
  std::vector<SQLCHAR> name(static_cast<std::size_t>(kFirstTextCapacity));
  SQLSMALLINT length = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  SQLSMALLINT nullable = 0;
  SQLRETURN rc = ::SQLDescribeCol(statement, column, name.data(), kFirstTextCapacity, &length,
                                  &description.dataType, &size, &digits, &nullable);
  if (rc == SQL_SUCCESS_WITH_INFO && length >= kFirstTextCapacity && length < SHRT_MAX) {
    name.assign(static_cast<std::size_t>(length) + 1, 0);
    rc = ::SQLDescribeCol(statement, column, name.data(), static_cast<SQLSMALLINT>(length + 1),
                          &length, &description.dataType, &size, &digits, &nullable);
  }
  if (Succeeded(rc)) {
    description.name = TextUpToZero(name.data(), name.size());
  }
  return rc;
}

SQLRETURN TextDataReader::Append(SQLHSTMT statement, SQLUSMALLINT column, std::string& buffer,
                                 bool& isNull) {
  isNull = false;
  std::array<char, kTextPieceCapacity> piece{};
  const auto pieceBytes = static_cast<SQLLEN>(piece.size());
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        ::SQLGetData(statement, column, SQL_C_CHAR, piece.data(), pieceBytes, &indicator);
    if (rc == SQL_NO_DATA) {
      return SQL_SUCCESS;
    }
    if (!Succeeded(rc)) {
      return rc;
    }
    if (indicator == SQL_NULL_DATA) {
      isNull = true;
      return SQL_SUCCESS;
    }
    const bool more = indicator == SQL_NO_TOTAL || indicator >= pieceBytes;
    buffer.append(piece.data(), more ? piece.size() - 1 : static_cast<std::size_t>(indicator));
    if (!more) {
      return SQL_SUCCESS;
    }
  }
}

SQLRETURN TextParameterBinding::Bind(SQLHSTMT statement, std::span<const std::string> texts,
                                     bool unicodeText) {
  RefuseTooManyParameters(texts.size());
  lengths_.assign(texts.size(), 0);
  const SQLSMALLINT sqlType = unicodeText ? SQL_WVARCHAR : SQL_VARCHAR;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    lengths_[i] = static_cast<SQLLEN>(texts[i].size());
    const SQLRETURN rc = ::SQLBindParameter(
        statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, sqlType,
        ParameterColumnSize(texts[i].size()), 0, Bytes(texts[i]), lengths_[i], &lengths_[i]);
    if (!Succeeded(rc)) {
      return rc;
    }
  }
  return SQL_SUCCESS;
}

#endif

}  // namespace schedconv::odbc
