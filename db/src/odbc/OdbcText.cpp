#include "odbc/OdbcText.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>
#include <type_traits>

#include "AsciiCase.h"
#include "TextEncodings.h"
#include "db/ScheduleError.h"

namespace schedconv::odbc {
namespace {

// Size of the first buffer for names and messages, in characters; longer
// ones are read again with a buffer of their own length.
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

// The calls' characters are the program's bytes (the narrow calls): a text
// value goes into the snapshot piece by piece as it comes, with nothing to
// convert, which for the many text values of a large result counts.
constexpr bool kCallTextIsProgramText = sizeof(Char) == 1;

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

std::string FromCallText(const Char* text, std::size_t count) {
  std::string out;
  AppendFromCallText(text, count, out);
  return out;
}

// The text of a buffer the driver filled, up to its terminating zero.
std::string FromCallTextUpToZero(const Char* text, std::size_t capacity) {
  return FromCallText(text,
                      static_cast<std::size_t>(std::find(text, text + capacity, Char{0}) - text));
}

// The program's text as the UTF-16 of a wide call, on either platform.
std::basic_string<SQLWCHAR> WideCallText(std::string_view text) {
  static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide calls take UTF-16");
  const std::u16string utf16 = encodings::ToUtf16(text);
  return std::basic_string<SQLWCHAR>(utf16.begin(), utf16.end());
}

// A text buffer's size in the bytes some calls count in.
template <typename Buffer>
SQLSMALLINT BufferBytes(const Buffer& buffer) {
  return static_cast<SQLSMALLINT>(buffer.size() * sizeof(Char));
}

}  // namespace

#ifdef _WIN32

Text ToCallText(std::string_view text) {
  static_assert(std::is_same_v<Char, wchar_t>, "the W calls take the platform's wide characters");
  const std::u16string utf16 = encodings::ToUtf16(text);
  return Text(utf16.begin(), utf16.end());
}

void AppendFromCallText(const Char* text, std::size_t count, std::string& out) {
  encodings::AppendFromUtf16(std::u16string(text, text + count), out);
}

#else  // POSIX: the narrow calls take the bytes as they are

Text ToCallText(std::string_view text) { return Text(text.begin(), text.end()); }

void AppendFromCallText(const Char* text, std::size_t count, std::string& out) {
  out.append(reinterpret_cast<const char*>(text), count);
}

#endif

SQLRETURN DriverConnect(SQLHDBC connection, const std::string& connectionString,
                        ConnectCall call) {
  if (call == ConnectCall::Wide) {
    std::basic_string<SQLWCHAR> wide = WideCallText(connectionString);
    return ::SQLDriverConnectW(connection, nullptr, wide.data(), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT);
  }
  Text text = ToCallText(connectionString);
  return SCHEDCONV_ODBC_TEXT_CALL(SQLDriverConnect)(connection, nullptr, text.data(), SQL_NTS,
                                                    nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
}

SQLRETURN ExecDirect(SQLHSTMT statement, const std::string& sql) {
  Text text = ToCallText(sql);
  return SCHEDCONV_ODBC_TEXT_CALL(SQLExecDirect)(statement, text.data(), SQL_NTS);
}

std::vector<DiagnosticRecord> DiagnosticRecords(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::vector<DiagnosticRecord> records;
  for (SQLSMALLINT number = 1; number < SHRT_MAX; ++number) {
    std::array<Char, 6> state{};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    Text message(static_cast<std::size_t>(kFirstTextCapacity), Char{0});
    SQLRETURN rc =
        SCHEDCONV_ODBC_TEXT_CALL(SQLGetDiagRec)(handleType, handle, number, state.data(), &native,
                                                message.data(), kFirstTextCapacity, &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= kFirstTextCapacity && length < SHRT_MAX) {
      message.assign(static_cast<std::size_t>(length) + 1, Char{0});
      rc = SCHEDCONV_ODBC_TEXT_CALL(SQLGetDiagRec)(handleType, handle, number, state.data(),
                                                   &native, message.data(),
                                                   static_cast<SQLSMALLINT>(length + 1), &length);
    }
    if (!Succeeded(rc)) {
      break;
    }
    records.push_back(DiagnosticRecord{FromCallTextUpToZero(state.data(), state.size()), native,
                                       FromCallTextUpToZero(message.data(), message.size())});
  }
  return records;
}

std::vector<InstalledDriver> Drivers(SQLHENV environment) {
  std::vector<InstalledDriver> drivers;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    Text name(static_cast<std::size_t>(kDriverTextCapacity), Char{0});
    Text attributes(static_cast<std::size_t>(kDriverTextCapacity), Char{0});
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    const SQLRETURN rc = SCHEDCONV_ODBC_TEXT_CALL(SQLDrivers)(
        environment, direction, name.data(), kDriverTextCapacity, &nameLength, attributes.data(),
        kDriverTextCapacity, &attributesLength);
    if (!Succeeded(rc)) {
      return drivers;
    }
    direction = SQL_FETCH_NEXT;
    // The whole list, zeros and all: its pairs end at them.
    const std::string attributeText = FromCallText(attributes.data(), attributes.size());
    drivers.push_back(InstalledDriver{FromCallTextUpToZero(name.data(), name.size()),
                                      DriverLibrary(attributeText)});
  }
}

std::string InfoText(SQLHDBC connection, SQLUSMALLINT infoType) {
  // SQLGetInfo counts in bytes, the terminator's among them.
  Text text(static_cast<std::size_t>(kFirstTextCapacity), Char{0});
  SQLSMALLINT bytes = 0;
  const SQLSMALLINT capacity = BufferBytes(text);
  SQLRETURN rc =
      SCHEDCONV_ODBC_TEXT_CALL(SQLGetInfo)(connection, infoType, text.data(), capacity, &bytes);
  if (rc == SQL_SUCCESS_WITH_INFO && bytes >= capacity &&
      bytes <= SHRT_MAX - static_cast<SQLSMALLINT>(sizeof(Char))) {
    text.assign(static_cast<std::size_t>(bytes) / sizeof(Char) + 1, Char{0});
    rc = SCHEDCONV_ODBC_TEXT_CALL(SQLGetInfo)(connection, infoType, text.data(), BufferBytes(text),
                                              &bytes);
  }
  if (!Succeeded(rc)) {
    return {};
  }
  return FromCallTextUpToZero(text.data(), text.size());
}

SQLRETURN DescribeColumn(SQLHSTMT statement, SQLUSMALLINT column, ColumnDescription& description) {
  Text name(static_cast<std::size_t>(kFirstTextCapacity), Char{0});
  SQLSMALLINT length = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  SQLSMALLINT nullable = 0;
  SQLRETURN rc = SCHEDCONV_ODBC_TEXT_CALL(SQLDescribeCol)(
      statement, column, name.data(), kFirstTextCapacity, &length, &description.dataType, &size,
      &digits, &nullable);
  if (rc == SQL_SUCCESS_WITH_INFO && length >= kFirstTextCapacity && length < SHRT_MAX) {
    name.assign(static_cast<std::size_t>(length) + 1, Char{0});
    rc = SCHEDCONV_ODBC_TEXT_CALL(SQLDescribeCol)(statement, column, name.data(),
                                                  static_cast<SQLSMALLINT>(length + 1), &length,
                                                  &description.dataType, &size, &digits, &nullable);
  }
  if (Succeeded(rc)) {
    description.name = FromCallTextUpToZero(name.data(), name.size());
  }
  return rc;
}

SQLRETURN TextDataReader::Append(SQLHSTMT statement, SQLUSMALLINT column, std::string& buffer,
                                 bool& isNull) {
  isNull = false;
  pieces_.clear();
  std::array<Char, kTextPieceCapacity> piece{};
  const auto pieceBytes = static_cast<SQLLEN>(piece.size() * sizeof(Char));
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        ::SQLGetData(statement, column, kCharType, piece.data(), pieceBytes, &indicator);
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
        more ? piece.size() - 1 : static_cast<std::size_t>(indicator) / sizeof(Char);
    if constexpr (kCallTextIsProgramText) {
      buffer.append(reinterpret_cast<const char*>(piece.data()), count);  // as it comes
    } else {
      pieces_.append(piece.data(), count);  // a character may span two pieces
    }
    if (!more) {
      break;
    }
  }
  if (!pieces_.empty()) {
    AppendFromCallText(pieces_.data(), pieces_.size(), buffer);
  }
  return SQL_SUCCESS;
}

SQLRETURN TextParameterBinding::Bind(SQLHSTMT statement, std::span<const std::string> texts,
                                     bool unicodeText) {
  RefuseTooManyParameters(texts.size());
  texts_.clear();
  texts_.reserve(texts.size());
  for (const std::string& text : texts) {
    texts_.push_back(ToCallText(text));
  }
  lengths_.assign(texts.size(), 0);
  const SQLSMALLINT sqlType = unicodeText ? SQL_WVARCHAR : SQL_VARCHAR;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    lengths_[i] = static_cast<SQLLEN>(texts_[i].size() * sizeof(Char));
    const SQLRETURN rc = ::SQLBindParameter(
        statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, kCharType, sqlType,
        ParameterColumnSize(texts_[i].size()), 0, texts_[i].data(), lengths_[i], &lengths_[i]);
    if (!Succeeded(rc)) {
      return rc;
    }
  }
  return SQL_SUCCESS;
}

}  // namespace schedconv::odbc
