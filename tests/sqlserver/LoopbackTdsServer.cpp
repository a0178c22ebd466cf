// A small SQL Server stand-in on a loopback port for the tests: it speaks
// enough of the TDS protocol (7.x, without encryption) for the FreeTDS ODBC
// driver to log in, answers SQL batches and remote procedure calls by a script
// the test gives it, and records every request it receives.
//
//   tds_loopback_server --script FILE --record FILE [--silent]
//
// It listens on 127.0.0.1 at a port the system chooses, writes that port as a
// line on standard output, and serves every connection until its standard
// input ends (the test closes it, or the test process is gone) or a fixed
// number of seconds has passed. With --silent it accepts connections and never
// answers or reads anything; its record has a "connected" line for each.
//
// The script is a text file of tab-separated lines. A rule line starts a
// reply; the token lines after it make up that reply, in order:
//
//   login   plain|attach|any          a login without / with AttachDbFilename
//   batch   exact|prefix|contains|any TEXT   a SQL batch
//   rpc     exact|prefix|contains|any TEXT   a remote procedure call, matched on
//                                            the statement it carries
//   accept                            the login acknowledgement (logins only)
//   info    NUMBER CLASS MESSAGE      an informational message
//   error   NUMBER CLASS MESSAGE      an error message
//   done    more|final COUNT|- [error]   the end of one statement's result
//   columns NAME:TYPE ...             a result set's columns; TYPE is int,
//                                     bigint, smallint, tinyint, bit, real,
//                                     float, decimal(P,S) or nvarchar(N)
//   row     VALUE ...                 a row of it; \N is NULL
//
// The first matching rule answers. A reply that does not end with a final
// "done" gets one. Unmatched logins are accepted, unmatched batches answered
// with an empty final "done". In the reply to a remote procedure call every
// "done" is sent as the end of a statement inside the procedure (with more to
// follow), and the procedure's return status and its own end come last.
//
// The record has one line per request: the connection's number, a tab, the
// kind (prelogin, login, batch, rpc, attention, other) and, tab-separated, what
// it carried. Backslash, tab, line feed and carriage return are written as
// \\, \t, \n and \r. Each line is written before the request is answered.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The server ends by itself after this long, whatever the test does.
constexpr auto kLifetime = std::chrono::seconds(600);

// TDS packet types.
constexpr std::uint8_t kSqlBatch = 0x01;
constexpr std::uint8_t kRpc = 0x03;
// The type of each packet this server sends, whatever kind of request it answers.
constexpr std::uint8_t kReply = 0x04;
constexpr std::uint8_t kAttention = 0x06;
constexpr std::uint8_t kLogin7 = 0x10;
constexpr std::uint8_t kPrelogin = 0x12;
// Type, status, length in two bytes, two zero bytes here, packet number and one more zero byte.
// The length in the header includes these eight bytes.
constexpr std::size_t kHeaderSize = 8;

// Token types.
constexpr std::uint8_t kTokenColMetadata = 0x81;
constexpr std::uint8_t kTokenReturnStatus = 0x79;
constexpr std::uint8_t kTokenError = 0xAA;
constexpr std::uint8_t kTokenInfo = 0xAB;
constexpr std::uint8_t kTokenLoginAck = 0xAD;
constexpr std::uint8_t kTokenRow = 0xD1;
constexpr std::uint8_t kTokenEnvChange = 0xE3;
// Ends a statement in a batch or login reply. Inside a procedure call kTokenDoneInProc takes its
// place, and kTokenDoneProc closes the call.
constexpr std::uint8_t kTokenDone = 0xFD;
constexpr std::uint8_t kTokenDoneProc = 0xFE;
constexpr std::uint8_t kTokenDoneInProc = 0xFF;

// DONE status bits.
constexpr std::uint16_t kDoneMore = 0x0001;
constexpr std::uint16_t kDoneError = 0x0002;
// Marks the token's row count as valid; without it the count is to be ignored.
constexpr std::uint16_t kDoneCount = 0x0010;
constexpr std::uint16_t kDoneAttention = 0x0020;

// Latin1_General_CI_AS.
constexpr std::array<std::uint8_t, 5> kCollation{0x09, 0x04, 0xD0, 0x00, 0x34};

// ---------------------------------------------------------------- text

std::u16string Utf16(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t code = c;
    std::size_t extra = 0;
    if (c >= 0xF0) {
      code = c & 0x07U;
      extra = 3;
    } else if (c >= 0xE0) {
      code = c & 0x0FU;
      extra = 2;
    } else if (c >= 0xC0) {
      code = c & 0x1FU;
      extra = 1;
    }
    ++i;
    // Each continuation byte adds six bits. The bound on i keeps a cut-off sequence from reading
    // past the text.
    for (std::size_t k = 0; k < extra && i < utf8.size(); ++k, ++i) {
      code = (code << 6U) | (static_cast<unsigned char>(utf8[i]) & 0x3FU);
    }
    // Code points above FFFF need two units: 1F600 leaves F600 after the subtraction, which splits
    // into D83D and DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10U)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FFU)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

// Writes one code point in one to four bytes, the first byte's high bits giving the count: E9
// becomes C3 A9. Half of a surrogate pair passed alone is written as three bytes like any other
// value below 10000.
void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6U)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3FU)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12U)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3FU)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18U)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3FU)));
  }
}

// UTF-16LE bytes as UTF-8.
std::string Utf8(const std::uint8_t* data, std::size_t bytes) {
  std::string out;
  // An odd byte at the end is dropped, since a unit needs two.
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    std::uint32_t code = data[i] | (std::uint32_t{data[i + 1]} << 8U);
    // Joins a pair, so D83D and DE00 give 1F600. The unit after a high surrogate is taken as its
    // low half, and the extra step over it keeps it from being read again.
    if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes) {
      const std::uint32_t low = data[i + 2] | (std::uint32_t{data[i + 3]} << 8U);
      code = 0x10000 + ((code - 0xD800) << 10U) + (low - 0xDC00);
      i += 2;
    }
    AppendUtf8(code, out);
  }
  return out;
}

// Keeps each request on one line and its fields apart, whatever the SQL contains. The reading side
// in LoopbackServer.cpp undoes exactly these four escapes.
std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Leaves backslashes alone, so the NULL mark of a row reaches RowValue as it was written. The
// result has at least one field, which lets callers use front() without a check.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) {
      return fields;
    }
    start = tab + 1;
  }
}

// ---------------------------------------------------------------- writing

class Writer {
 public:
  // Keeps only the low byte of its argument.
  void U8(std::uint32_t v) { bytes_.push_back(static_cast<std::uint8_t>(v)); }
  // Low byte first, the order of numbers in TDS tokens: 0x1234 is written as 34 12. Packet headers
  // and the prelogin table use the opposite order and are therefore written byte by byte.
  void U16(std::uint32_t v) {
    U8(v & 0xFFU);
    U8((v >> 8U) & 0xFFU);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFFU);
    U16(v >> 16U);
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v & 0xFFFFFFFFU));
    U32(static_cast<std::uint32_t>(v >> 32U));
  }
  void Raw(const std::uint8_t* data, std::size_t size) {
    bytes_.insert(bytes_.end(), data, data + size);
  }
  void Raw(const Bytes& data) { Raw(data.data(), data.size()); }
  void Utf16Chars(std::string_view utf8) {
    // The characters go out as UTF-16 units, low byte first.
    for (const char16_t c : Utf16(utf8)) {
      U16(c);
    }
  }
  // B_VARCHAR: a count of characters in one byte, then the characters.
  void BVarchar(std::string_view utf8) {
    // The count is in UTF-16 units, not in UTF-8 bytes, and has to fit one byte, so texts passed
    // here must stay within 255 units.
    U8(static_cast<std::uint32_t>(Utf16(utf8).size()));
    Utf16Chars(utf8);
  }
  // US_VARCHAR: a count of characters in two bytes, then the characters.
  void UsVarchar(std::string_view utf8) {
    U16(static_cast<std::uint32_t>(Utf16(utf8).size()));
    Utf16Chars(utf8);
  }
  [[nodiscard]] const Bytes& bytes() const { return bytes_; }
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }

 private:
  Bytes bytes_;
};

// A token whose body is preceded by its length in two bytes.
void LengthToken(Writer& out, std::uint8_t type, const Writer& body) {
  // The length comes before the body, so callers build the body in a Writer of its own first. It
  // must stay below 65536 bytes.
  out.U8(type);
  out.U16(static_cast<std::uint32_t>(body.size()));
  out.Raw(body.bytes());
}

// Errors and informational messages share this layout and differ only in the token type.
void MessageToken(Writer& out, std::uint8_t type, std::int32_t number, std::uint8_t severity,
                  const std::string& text) {
  Writer body;
  body.U32(static_cast<std::uint32_t>(number));
  body.U8(1);  // state
  body.U8(severity);
  body.UsVarchar(text);
  body.BVarchar("LOOPBACK");  // server
  body.BVarchar("");          // procedure
  // Four bytes, the width used from TDS 7.2 on; earlier versions have two here.
  body.U32(1);                // line
  LengthToken(out, type, body);
}

// Has no length field, because its size is fixed at 13 bytes including the type. The eight-byte
// count belongs to TDS 7.2 and later.
void DoneToken(Writer& out, std::uint8_t type, std::uint16_t status, std::uint64_t count) {
  out.U8(type);
  out.U16(status);
  out.U16(0);  // current command
  out.U64(count);
}

// The new value comes before the old one.
void EnvChangeText(Writer& out, std::uint8_t type, const std::string& now, const std::string& was) {
  Writer body;
  body.U8(type);
  body.BVarchar(now);
  body.BVarchar(was);
  LengthToken(out, kTokenEnvChange, body);
}

// ---------------------------------------------------------------- result sets

enum class ColumnType { Int, BigInt, SmallInt, TinyInt, Bit, Real, Float, Decimal, NVarchar };

// precision and scale are set only for a decimal column and maxChars only for nvarchar; in other
// columns they stay 0.
struct Column {
  std::string name;
  ColumnType type = ColumnType::Int;
  std::uint8_t precision = 0;
  std::uint8_t scale = 0;
  std::uint32_t maxChars = 0;
};

// Used both for the column's description and for each value, so the two cannot disagree. Int falls
// under the default.
std::uint8_t IntegerBytes(ColumnType type) {
  switch (type) {
    case ColumnType::BigInt:
      return 8;
    case ColumnType::SmallInt:
      return 2;
    case ColumnType::TinyInt:
    case ColumnType::Bit:
      return 1;
    default:
      return 4;
  }
}

// Bytes of a decimal value: the sign byte and the magnitude.
std::uint8_t DecimalBytes(std::uint8_t precision) {
  // The steps follow what fits the magnitude: nine digits stay below 2 to the 32nd and take four
  // bytes, 19 digits take eight, 28 take twelve and 38 take sixteen. The sign adds one.
  if (precision <= 9) {
    return 5;
  }
  if (precision <= 19) {
    return 9;
  }
  if (precision <= 28) {
    return 13;
  }
  return 17;
}

std::optional<Column> ParseColumn(const std::string& definition) {
  // Searching from the right lets a name contain colons: a:b:int is the column a:b of type int.
  const std::size_t colon = definition.rfind(':');
  if (colon == std::string::npos) {
    return std::nullopt;
  }
  Column column;
  column.name = definition.substr(0, colon);
  const std::string type = definition.substr(colon + 1);
  unsigned a = 0;
  unsigned b = 0;
  if (type == "int") {
    column.type = ColumnType::Int;
  } else if (type == "bigint") {
    column.type = ColumnType::BigInt;
  } else if (type == "smallint") {
    column.type = ColumnType::SmallInt;
  } else if (type == "tinyint") {
    column.type = ColumnType::TinyInt;
  } else if (type == "bit") {
    column.type = ColumnType::Bit;
  } else if (type == "real") {
    column.type = ColumnType::Real;
  } else if (type == "float") {
    // sscanf returns the number of values it converted, so 2 means both precision and scale were
    // found. decimal(18,4) gives 18 and 4; a scale above the precision is refused.
    column.type = ColumnType::Float;
  } else if (std::sscanf(type.c_str(), "decimal(%u,%u)", &a, &b) == 2 && a >= 1 && a <= 38 &&
             b <= a) {
    column.type = ColumnType::Decimal;
    column.precision = static_cast<std::uint8_t>(a);
    column.scale = static_cast<std::uint8_t>(b);
  } else if (std::sscanf(type.c_str(), "nvarchar(%u)", &a) == 1 && a >= 1 && a <= 4000) {
    column.type = ColumnType::NVarchar;
    column.maxChars = a;
  } else {
    return std::nullopt;
  }
  return column;
}

// Describes the columns in the form RowValue relies on later: a type chosen here fixes how wide
// the length before each value is.
void ColumnMetadata(Writer& out, const std::vector<Column>& columns) {
  out.U8(kTokenColMetadata);
  out.U16(static_cast<std::uint32_t>(columns.size()));
  for (const Column& column : columns) {
    out.U32(0);       // user type
    out.U16(0x0001);  // nullable
    switch (column.type) {
      case ColumnType::Int:
      case ColumnType::BigInt:
      case ColumnType::SmallInt:
      case ColumnType::TinyInt:
        // The nullable form of the integer types, which carries its size as a separate byte. A
        // NULL can then be sent as a value of length 0.
        out.U8(0x26);  // INTN
        out.U8(IntegerBytes(column.type));
        break;
      case ColumnType::Bit:
        out.U8(0x68);  // BITN
        out.U8(1);
        break;
      case ColumnType::Real:
        out.U8(0x6D);  // FLTN
        out.U8(4);
        break;
      case ColumnType::Float:
        out.U8(0x6D);
        out.U8(8);
        break;
      case ColumnType::Decimal:
        out.U8(0x6A);  // DECIMALN
        out.U8(DecimalBytes(column.precision));
        out.U8(column.precision);
        out.U8(column.scale);
        break;
      case ColumnType::NVarchar:
        out.U8(0xE7);  // NVARCHAR
        // The width is in bytes, two for each character, so nvarchar(50) is announced as 100.
        // Character types also need a collation before the name.
        out.U16(column.maxChars * 2);
        out.Raw(kCollation.data(), kCollation.size());
        break;
    }
    out.BVarchar(column.name);
  }
}

// The decimal text ("-12.5") as sign and magnitude at the column's scale.
bool DecimalValue(const std::string& text, const Column& column, Writer& out) {
  std::string_view rest = text;
  bool negative = false;
  // Takes off the sign first, so the loop below sees only digits and at most one point.
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  std::string digits;
  std::size_t fraction = 0;
  bool point = false;
  for (const char c : rest) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits.push_back(c);
      // Counts the digits after the point, which tells how many zeros are needed to reach the
      // scale.
      fraction += point ? 1 : 0;
    } else {
      return false;
    }
  }
  // Too many decimal places are refused rather than rounded. RowValue passes the false on, and
  // Reply sends NULL instead.
  if (fraction > column.scale) {
    return false;
  }
  // Brings the digits to the column's scale, so the point can be dropped: 12.5 at scale 2 becomes
  // 1250.
  digits.append(column.scale - fraction, '0');
  const std::uint8_t size = DecimalBytes(column.precision);
  std::vector<std::uint32_t> magnitude(size - 1U, 0);  // little-endian bytes
  for (const char c : digits) {
    // Multiplies the number so far by ten and adds the digit, carrying from byte to byte. 1250
    // ends up as E2 04 followed by zeros.
    std::uint32_t carry = static_cast<std::uint32_t>(c - '0');
    for (std::uint32_t& byte : magnitude) {
      const std::uint32_t value = byte * 10U + carry;
      byte = value & 0xFFU;
      carry = value >> 8U;
    }
    // A carry out of the last byte means the number is too large for the column's size, such as
    // 4294967296 in a decimal(9,0) with its four bytes.
    if (carry != 0) {
      return false;
    }
  }
  // Nothing is written before this point, so a refused value leaves the row untouched and a NULL
  // can take its place. For -12.5 in a decimal(9,2) the bytes are 05 00 E2 04 00 00.
  out.U8(size);
  // The sign byte is 1 for positive and 0 for negative numbers.
  out.U8(negative ? 0 : 1);
  for (const std::uint32_t byte : magnitude) {
    out.U8(byte);
  }
  return true;
}

// Appends one value in the form its column announced: a length followed by the data. False comes
// back only for a decimal text that cannot be represented, and then nothing has been written.
bool RowValue(const std::string& text, const Column& column, Writer& out) {
  const bool isNull = text == "\\N";
  switch (column.type) {
    case ColumnType::Int:
    case ColumnType::BigInt:
    case ColumnType::SmallInt:
    case ColumnType::TinyInt:
    case ColumnType::Bit: {
      if (isNull) {
        out.U8(0);
        return true;
      }
      const std::uint8_t size = IntegerBytes(column.type);
      // Text without a number becomes 0. The loop below sends only as many low bytes as the column
      // has, so 300 in a tinyint arrives as 44, and -1 in an int as four bytes FF.
      const auto value = static_cast<std::uint64_t>(std::strtoll(text.c_str(), nullptr, 10));
      out.U8(size);
      for (std::uint8_t i = 0; i < size; ++i) {
        out.U8(static_cast<std::uint32_t>((value >> (8U * i)) & 0xFFU));
      }
      return true;
    }
    case ColumnType::Real: {
      if (isNull) {
        out.U8(0);
        return true;
      }
      const float value = std::strtof(text.c_str(), nullptr);
      std::uint32_t bits = 0;
      // Copies the bit pattern, which U32 then sends low byte first: 1.5 is 3FC00000 and goes out
      // as 00 00 C0 3F.
      std::memcpy(&bits, &value, sizeof(bits));
      out.U8(4);
      out.U32(bits);
      return true;
    }
    case ColumnType::Float: {
      if (isNull) {
        out.U8(0);
        return true;
      }
      const double value = std::strtod(text.c_str(), nullptr);
      std::uint64_t bits = 0;
      std::memcpy(&bits, &value, sizeof(bits));
      out.U8(8);
      out.U64(bits);
      return true;
    }
    case ColumnType::Decimal:
      if (isNull) {
        out.U8(0);
        return true;
      }
      return DecimalValue(text, column, out);
    case ColumnType::NVarchar:
      if (isNull) {
        // A length of 0 would be an empty string here, so NULL has this reserved length.
        out.U16(0xFFFF);
        return true;
      }
      // The length is in bytes, twice the number of units: abc is sent with length 6.
      out.U16(static_cast<std::uint32_t>(Utf16(text).size() * 2));
      out.Utf16Chars(text);
      return true;
  }
  return false;
}

// ---------------------------------------------------------------- the script

enum class RuleKind { Login, Batch, Rpc };
// Plain and Attach have a meaning only in login rules. In a batch or rpc rule they are accepted,
// but Matches returns false for them.
enum class Match { Any, Exact, Prefix, Contains, Plain, Attach };

// One rule line with the token lines that follow it. The tokens stay as text and are interpreted
// each time Reply uses the rule, so a mistake in one shows only then.
struct Rule {
  RuleKind kind = RuleKind::Batch;
  Match match = Match::Any;
  std::string text;
  std::vector<std::vector<std::string>> tokens;  // the token lines, split at tabs
};

std::optional<Match> ParseMatch(const std::string& word) {
  if (word == "any") return Match::Any;
  if (word == "exact") return Match::Exact;
  if (word == "prefix") return Match::Prefix;
  if (word == "contains") return Match::Contains;
  if (word == "plain") return Match::Plain;
  if (word == "attach") return Match::Attach;
  return std::nullopt;
}

// Reads the rules in file order, which is also their order of precedence. A script that cannot be
// used ends the process with status 2; as main has not printed the port yet, the waiting test sees
// the output end without one.
std::vector<Rule> ReadScript(const std::string& path) {
  std::vector<Rule> rules;
  std::ifstream in(path);
  if (!in) {
    std::cerr << "tds_loopback_server: cannot read the script " << path << "\n";
    std::exit(2);
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Allows scripts with Windows line ends; the carriage return would otherwise become part of
    // the last field.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty() || line.front() == '#') {
      continue;
    }
    std::vector<std::string> fields = SplitTabs(line);
    const std::string& word = fields.front();
    if (word == "login" || word == "batch" || word == "rpc") {
      Rule rule;
      rule.kind = word == "login"   ? RuleKind::Login
                  : word == "batch" ? RuleKind::Batch
                                    : RuleKind::Rpc;
      // A missing match word means any, and a missing text is empty. An empty text matches
      // everything as a prefix or contained text, but as an exact text only an empty statement.
      const std::optional<Match> match = ParseMatch(fields.size() > 1 ? fields[1] : "any");
      if (!match) {
        std::cerr << "tds_loopback_server: script line " << number << ": unknown match\n";
        std::exit(2);
      }
      rule.match = *match;
      rule.text = fields.size() > 2 ? fields[2] : "";
      rules.push_back(std::move(rule));
      continue;
    }
    // Token lines belong to the latest rule, so there has to be one.
    if (rules.empty()) {
      std::cerr << "tds_loopback_server: script line " << number << ": token before any rule\n";
      std::exit(2);
    }
    // word refers into fields, so this move has to come after its last use.
    rules.back().tokens.push_back(std::move(fields));
  }
  return rules;
}

// Comparisons are case-sensitive and cover the text as it was sent, including blanks and line
// ends.
bool Matches(const Rule& rule, const std::string& text) {
  switch (rule.match) {
    case Match::Any:
      return true;
    case Match::Exact:
      return text == rule.text;
    case Match::Prefix:
      return text.starts_with(rule.text);
    case Match::Contains:
      return text.find(rule.text) != std::string::npos;
    case Match::Plain:
    case Match::Attach:
      return false;
  }
  return false;
}

// ---------------------------------------------------------------- recording

class Record {
 public:
  // Opens for appending, so the empty file the test prepared is continued rather than replaced.
  explicit Record(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {
    if (file_ == nullptr) {
      std::cerr << "tds_loopback_server: cannot write the record " << path << "\n";
      std::exit(2);
    }
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record() { static_cast<void>(std::fclose(file_)); }

  // Called from the thread of each connection. The line is put together before the lock is taken,
  // and the lock keeps lines from mixing.
  void Add(int connection, const std::vector<std::string>& fields) {
    std::string line = std::to_string(connection);
    for (const std::string& field : fields) {
      line += "\t" + Escaped(field);
    }
    line += "\n";
    const std::lock_guard<std::mutex> lock(mutex_);
    static_cast<void>(std::fputs(line.c_str(), file_));
    // The test reads the file while the server runs, so a line has to be there before the reply
    // goes out. The process also ends through _Exit, which would drop anything still buffered.
    static_cast<void>(std::fflush(file_));
  }

 private:
  std::FILE* file_;
  std::mutex mutex_;
};

// ---------------------------------------------------------------- a connection

struct Message {
  // Taken from the header of each packet, so the last packet of the message decides.
  std::uint8_t type = 0;
  Bytes payload;
};

// Serves one client on a thread of its own and closes its socket at the end. The rules are shared
// between threads without a lock, which works because they do not change after loading. Rules and
// record are held by reference and have to outlive the connection.
class Connection {
 public:
  Connection(int fd, int number, const std::vector<Rule>& rules, Record& record)
      : fd_(fd), number_(number), rules_(rules), record_(record) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { ::close(fd_); }

  void Serve() {
    // Ends when the client closes, a read fails, a header is malformed, or Answer reports that the
    // connection is over.
    while (std::optional<Message> message = Receive()) {
      if (!Answer(*message)) {
        return;
      }
    }
  }

 private:
  bool ReadExactly(std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      // A read may deliver only part of what was asked for, so it is repeated until the block is
      // full. End of input or an error gives false.
      const ssize_t got = ::read(fd_, data, size);
      if (got <= 0) {
        return false;
      }
      data += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  // One message: its packets up to the one marked as the last.
  std::optional<Message> Receive() {
    Message message;
    for (;;) {
      std::array<std::uint8_t, kHeaderSize> header{};
      if (!ReadExactly(header.data(), header.size())) {
        return std::nullopt;
      }
      // High byte first and including the header: 10 00 means 4096 bytes, of which 4088 are
      // payload.
      const std::size_t length = (std::size_t{header[2]} << 8U) | header[3];
      // A smaller length would make the subtraction below wrap around to a huge size.
      if (length < kHeaderSize) {
        return std::nullopt;
      }
      message.type = header[0];
      const std::size_t start = message.payload.size();
      // Grows the payload and reads straight into the new part, so the packets of a message end up
      // joined without their headers.
      message.payload.resize(start + length - kHeaderSize);
      if (!ReadExactly(message.payload.data() + start, length - kHeaderSize)) {
        return std::nullopt;
      }
      // The lowest status bit marks the last packet of a message.
      if ((header[1] & 0x01U) != 0) {
        return message;
      }
    }
  }

  // Cuts a reply into packets of the agreed size and marks the last one. At 4096 bytes a packet
  // holds 4088 of payload, so 10000 bytes go out as 4088, 4088 and 1824. False means the client
  // can no longer be reached.
  bool Send(std::uint8_t type, const Bytes& payload) {
    const std::size_t room = packetSize_ - kHeaderSize;
    std::size_t offset = 0;
    std::uint8_t packet = 1;
    // The body runs at least once, so even an empty payload produces one packet marked as the
    // last.
    do {
      const std::size_t size = std::min(room, payload.size() - offset);
      const bool last = offset + size == payload.size();
      Bytes out{type,
                static_cast<std::uint8_t>(last ? 1 : 0),
                static_cast<std::uint8_t>((size + kHeaderSize) >> 8U),
                static_cast<std::uint8_t>((size + kHeaderSize) & 0xFFU),
                0,
                0,
                packet++,
                0};
      out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(offset),
                 payload.begin() + static_cast<std::ptrdiff_t>(offset + size));
      std::size_t sent = 0;
      while (sent < out.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error. The signal sent
        // otherwise would end the whole server, with every other connection. A partial send
        // continues from where it stopped.
        const ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
          return false;
        }
        sent += static_cast<std::size_t>(n);
      }
      offset += size;
    } while (offset < payload.size());
    return true;
  }

  // Dispatches on the packet type. Each branch adds its line to the record before it replies, so a
  // test that has its answer can find the request there. False ends the connection.
  bool Answer(const Message& message) {
    switch (message.type) {
      case kPrelogin:
        record_.Add(number_, {"prelogin"});
        return Send(kReply, PreloginReply());
      case kLogin7:
        return AnswerLogin(message.payload);
      case kSqlBatch:
        return AnswerBatch(message.payload);
      case kRpc:
        return AnswerRpc(message.payload);
      case kAttention: {
        record_.Add(number_, {"attention"});
        Writer out;
        // The attention bit in the DONE token tells the client that its cancel request has been
        // received.
        DoneToken(out, kTokenDone, kDoneAttention, 0);
        return Send(kReply, out.bytes());
      }
      default:
        record_.Add(number_, {"other", std::to_string(message.type)});
        return false;
    }
  }

  // Version, no encryption available, no instance, no thread id, no MARS.
  static Bytes PreloginReply() {
    const std::vector<std::pair<std::uint8_t, Bytes>> options{
        {0, {16, 0, 0x03, 0xE8, 0, 0}}, {1, {2}}, {2, {0}}, {3, {}}, {4, {0}}};
    Writer head;
    Writer data;
    // Each table entry takes five bytes: the token, two for the offset and two for the length.
    // With the end mark, five options make 26, so the first value starts at offset 26 and the next
    // at 32.
    const std::size_t base = options.size() * 5 + 1;
    for (const auto& [token, value] : options) {
      head.U8(token);
      const auto offset = static_cast<std::uint32_t>(base + data.size());
      // The prelogin table has its numbers high byte first, so U16 cannot be used.
      head.U8(offset >> 8U);
      head.U8(offset & 0xFFU);
      head.U8(static_cast<std::uint32_t>(value.size() >> 8U));
      head.U8(static_cast<std::uint32_t>(value.size() & 0xFFU));
      data.Raw(value);
    }
    // Ends the table; the values follow directly, as the offsets assume.
    head.U8(0xFF);
    head.Raw(data.bytes());
    return head.bytes();
  }

  static std::uint32_t Le32(const Bytes& data, std::size_t at) {
    // Reading past the end gives 0 instead of failing. Callers rely on this for short requests and
    // test the result rather than the position.
    if (at + 4 > data.size()) {
      return 0;
    }
    return data[at] | (std::uint32_t{data[at + 1]} << 8U) | (std::uint32_t{data[at + 2]} << 16U) |
           (std::uint32_t{data[at + 3]} << 24U);
  }
  static std::uint32_t Le16(const Bytes& data, std::size_t at) {
    if (at + 2 > data.size()) {
      return 0;
    }
    return data[at] | (std::uint32_t{data[at + 1]} << 8U);
  }

  // A text field of the login record: its offset and its length in characters.
  static std::string LoginText(const Bytes& login, std::size_t field) {
    const std::uint32_t offset = Le16(login, field);
    const std::uint32_t chars = Le16(login, field + 2);
    // The 64-bit factor keeps the sum from wrapping. A field that reaches beyond the record is
    // treated as empty.
    if (offset + chars * 2ULL > login.size()) {
      return {};
    }
    return Utf8(login.data() + offset, chars * 2U);
  }

  // Records the login, picks the rule by whether a file is to be attached, and sends its reply.
  // The version and database have to be stored first, because the acknowledgement repeats both.
  bool AnswerLogin(const Bytes& login) {
    tdsVersion_ = Le32(login, 4);
    const std::uint32_t requestedSize = Le32(login, 8);
    const std::string database = LoginText(login, 68);
    const std::string attach = LoginText(login, 82);
    // Only the length of the integrated login data is recorded; the data itself is not examined. A
    // test can tell from a value above 0 that the driver sent some.
    const std::uint32_t sspiBytes = Le16(login, 80);
    record_.Add(number_, {"login", "database=" + database, "attach=" + attach,
                          "sspi=" + std::to_string(sspiBytes)});
    // A login that names no database lands in master, and the acknowledgement reports it so.
    database_ = database.empty() ? "master" : database;
    const bool attaching = !attach.empty();
    const Rule* chosen = nullptr;
    for (const Rule& rule : rules_) {
      // any fits each login and attach only those with a file. Other match words all behave like
      // plain here, since the comparison asks only whether the word is attach.
      if (rule.kind == RuleKind::Login &&
          (rule.match == Match::Any || (rule.match == Match::Attach) == attaching)) {
        chosen = &rule;
        break;
      }
    }
    Writer out;
    if (chosen == nullptr) {
      LoginAcknowledgement(out);
      DoneToken(out, kTokenDone, 0, 0);
    } else {
      Reply(*chosen, out, false);
    }
    // Only an accepted login changes the packet size; after a refused one it stays as it was.
    if (chosen == nullptr || std::any_of(chosen->tokens.begin(), chosen->tokens.end(),
                                         [](const auto& t) { return t.front() == "accept"; })) {
      // A size outside 512 to 32767, such as 0 for no preference, is replaced by 4096.
      packetSize_ = requestedSize >= 512 && requestedSize <= 32767 ? requestedSize : 4096;
    }
    return Send(kReply, out.bytes());
  }

  // Writes the tokens a driver expects after a successful login: database, collation, language,
  // the acknowledgement itself and the packet size. Reply calls it for an accept line, AnswerLogin
  // when no rule fits.
  void LoginAcknowledgement(Writer& out) const {
    EnvChangeText(out, 1, database_, "master");  // database
    {
      Writer body;  // collation
      // The collation change holds bytes instead of text, so EnvChangeText does not fit: a length
      // and the five bytes for the new value, then a length of 0 for the old.
      body.U8(7);
      body.U8(static_cast<std::uint32_t>(kCollation.size()));
      body.Raw(kCollation.data(), kCollation.size());
      body.U8(0);
      LengthToken(out, kTokenEnvChange, body);
    }
    EnvChangeText(out, 2, "us_english", "");  // language
    Writer ack;
    ack.U8(1);  // T-SQL
    // Echoes the client's version with the high byte first, although it arrived low byte first: 04
    // 00 00 74 in the login becomes 74 00 00 04 here.
    ack.U8((tdsVersion_ >> 24U) & 0xFFU);
    ack.U8((tdsVersion_ >> 16U) & 0xFFU);
    ack.U8((tdsVersion_ >> 8U) & 0xFFU);
    ack.U8(tdsVersion_ & 0xFFU);
    ack.BVarchar("Microsoft SQL Server");
    ack.U8(16);
    ack.U8(0);
    ack.U8(0x03);
    ack.U8(0xE8);
    LengthToken(out, kTokenLoginAck, ack);
    const std::string size = std::to_string(packetSize_ == 0 ? 4096 : packetSize_);
    EnvChangeText(out, 4, size, size);  // packet size
  }

  // The request's text after the headers that TDS 7.2 and later put first.
  std::size_t AfterHeaders(const Bytes& payload) const {
    // Before a login the version is 0, so a request is then taken to have no headers.
    if (tdsVersion_ < 0x72000000U || payload.size() < 4) {
      return 0;
    }
    // The headers start with their own total length, which counts these four bytes too. With a
    // total of 22 the text starts at byte 22. A total beyond the payload is ignored and reading
    // starts at 0.
    const std::uint32_t total = Le32(payload, 0);
    return total <= payload.size() ? total : 0;
  }

  // Takes what follows the headers as UTF-16 SQL text, records it and answers by the first batch
  // rule that fits.
  bool AnswerBatch(const Bytes& payload) {
    const std::size_t start = AfterHeaders(payload);
    const std::string text = Utf8(payload.data() + start, payload.size() - start);
    record_.Add(number_, {"batch", text});
    Writer out;
    const Rule* rule = Find(RuleKind::Batch, text);
    if (rule == nullptr) {
      // A statement no rule covers succeeds with a count of 0 and no result set, so scripts need
      // to list only the statements whose results matter.
      DoneToken(out, kTokenDone, kDoneCount, 0);
    } else {
      Reply(*rule, out, false);
    }
    return Send(kReply, out.bytes());
  }

  // The procedure's name (or its well-known number) and the text of its first
  // parameter when that is a Unicode string.
  std::pair<std::string, std::string> ParseRpc(const Bytes& payload) const {
    // at moves through the request field by field, so each step has to skip exactly the bytes the
    // format has there. A question mark in the result stands for a part that could not be read.
    std::size_t at = AfterHeaders(payload);
    std::string name;
    const std::uint32_t nameLength = Le16(payload, at);
    at += 2;
    // A name length of FFFF means that a procedure number follows in place of a name. Number 11,
    // for example, is recorded as #11.
    if (nameLength == 0xFFFF) {
      const std::uint32_t id = Le16(payload, at);
      at += 2;
      name = id == 10 ? "sp_executesql" : "#" + std::to_string(id);
    } else {
      if (at + nameLength * 2ULL > payload.size()) {
        return {"?", "?"};
      }
      name = Utf8(payload.data() + at, nameLength * 2U);
      at += nameLength * 2U;
    }
    at += 2;  // option flags
    // A call without parameters is valid and has an empty statement, unlike one that breaks off
    // later.
    if (at >= payload.size()) {
      return {name, ""};
    }
    // The length byte counts characters of two bytes, so the name @p takes five bytes in all.
    at += 1U + payload[at] * 2U;  // parameter name
    at += 1;                      // status
    if (at >= payload.size()) {
      return {name, "?"};
    }
    const std::uint8_t type = payload[at++];
    if (type == 0xE7) {
      // For nvarchar come the declared size, the collation, the actual length in bytes and the
      // data. A declared size of FFFF announces a value in chunks, which has no such length.
      const std::uint32_t maxLength = Le16(payload, at);
      at += 2 + kCollation.size();
      if (maxLength != 0xFFFF) {
        const std::uint32_t length = Le16(payload, at);
        at += 2;
        // FFFF as the length stands for NULL, which carries no statement.
        if (length == 0xFFFF || at + length > payload.size()) {
          return {name, "?"};
        }
        return {name, Utf8(payload.data() + at, length)};
      }
      at += 8;  // the total length of a value sent in chunks
      Bytes value;
      for (;;) {
        // Each chunk has its length in front and a length of 0 ends the value. Le32 gives 0 past
        // the end, so a request that breaks off ends the loop too, with the chunks read so far.
        const std::uint32_t chunk = Le32(payload, at);
        at += 4;
        if (chunk == 0 || at + chunk > payload.size()) {
          break;
        }
        value.insert(value.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                     payload.begin() + static_cast<std::ptrdiff_t>(at + chunk));
        at += chunk;
      }
      return {name, Utf8(value.data(), value.size())};
    }
    if (type == 0x63) {  // NTEXT
      // ntext has the declared size, the collation and then a length, with both numbers four bytes
      // wide.
      at += 4 + kCollation.size();
      const std::uint32_t length = Le32(payload, at);
      at += 4;
      if (at + length > payload.size()) {
        return {name, "?"};
      }
      return {name, Utf8(payload.data() + at, length)};
    }
    return {name, "?"};
  }

  // Rules are matched on the statement, not on the procedure's name. Both are recorded, so a test
  // can still check which procedure carried it.
  bool AnswerRpc(const Bytes& payload) {
    const auto [name, statement] = ParseRpc(payload);
    record_.Add(number_, {"rpc", name, statement});
    Writer out;
    const Rule* rule = Find(RuleKind::Rpc, statement);
    if (rule == nullptr) {
      // The same three parts Reply puts at the end of a procedure: the statement's end with more
      // to follow, return status 0, and the procedure's own end.
      DoneToken(out, kTokenDoneInProc, kDoneCount | kDoneMore, 0);
      out.U8(kTokenReturnStatus);
      out.U32(0);
      DoneToken(out, kTokenDoneProc, 0, 0);
    } else {
      Reply(*rule, out, true);
    }
    return Send(kReply, out.bytes());
  }

  // Returns the first rule of the kind that fits, so a narrow rule has to stand before a broader
  // one in the script. Logins are matched in AnswerLogin instead.
  const Rule* Find(RuleKind kind, const std::string& text) const {
    for (const Rule& rule : rules_) {
      if (rule.kind == kind && Matches(rule, text)) {
        return &rule;
      }
    }
    return nullptr;
  }

  // The tokens of a rule; `inProcedure` for the reply to a procedure call.
  void Reply(const Rule& rule, Writer& out, bool inProcedure) {
    // The latest column line describes the rows that follow it, since a row token carries no types
    // of its own.
    std::vector<Column> columns;
    bool endedFinal = false;
    bool anyError = false;
    for (const std::vector<std::string>& token : rule.tokens) {
      const std::string& word = token.front();
      // Cleared for each line, so only a final done in the last place counts. A script that ends
      // with done final and then an info line gets another done after it.
      endedFinal = false;
      if (word == "accept") {
        LoginAcknowledgement(out);
      } else if ((word == "info" || word == "error") && token.size() >= 4) {
        // One error anywhere in the reply marks the closing token that is added at the end, and
        // the return status of a procedure.
        anyError = anyError || word == "error";
        MessageToken(out, word == "info" ? kTokenInfo : kTokenError,
                     static_cast<std::int32_t>(std::strtol(token[1].c_str(), nullptr, 10)),
                     static_cast<std::uint8_t>(std::strtoul(token[2].c_str(), nullptr, 10)),
                     token[3]);
      } else if (word == "done" && token.size() >= 3) {
        // Any word other than more counts as final.
        std::uint16_t status = token[1] == "more" ? kDoneMore : 0;
        const bool counted = token[2] != "-";
        if (counted) {
          status |= kDoneCount;
        }
        if (token.size() >= 4 && token[3] == "error") {
          status |= kDoneError;
        }
        const std::uint64_t count = counted ? std::strtoull(token[2].c_str(), nullptr, 10) : 0;
        if (inProcedure) {
          // The procedure's own end follows every statement inside it.
          DoneToken(out, kTokenDoneInProc, status | kDoneMore, count);
        } else {
          DoneToken(out, kTokenDone, status, count);
        }
        // Goes by what the script asked for, not by the bit added inside a procedure.
        endedFinal = (status & kDoneMore) == 0;
      } else if (word == "columns") {
        columns.clear();
        for (std::size_t i = 1; i < token.size(); ++i) {
          if (std::optional<Column> column = ParseColumn(token[i])) {
            columns.push_back(*column);
          } else {
            // An unreadable column is left out of the description and of the rows, so the values
            // of a row count against the columns that remain.
            std::cerr << "tds_loopback_server: unknown column " << token[i] << "\n";
          }
        }
        ColumnMetadata(out, columns);
      } else if (word == "row") {
        out.U8(kTokenRow);
        for (std::size_t i = 0; i < columns.size(); ++i) {
          // Place 0 holds the word row, so the values start at 1. Missing values become NULL and
          // surplus ones are ignored.
          const std::string value = i + 1 < token.size() ? token[i + 1] : "\\N";
          if (!RowValue(value, columns[i], out)) {
            std::cerr << "tds_loopback_server: value " << value << " does not fit "
                      << columns[i].name << "\n";
            // The row has no length of its own, and the client finds each value by reading the
            // ones before it. Something must therefore stand in this place, and NULL fits each
            // type.
            RowValue("\\N", columns[i], out);
          }
        }
      } else {
        std::cerr << "tds_loopback_server: unknown token line " << word << "\n";
      }
    }
    if (inProcedure) {
      // A procedure's reply ends with the status and its own end token whatever the script says,
      // with status 1 if an error was sent.
      out.U8(kTokenReturnStatus);
      out.U32(anyError ? 1 : 0);
      DoneToken(out, kTokenDoneProc, anyError ? kDoneError : 0, 0);
    } else if (!endedFinal) {
      DoneToken(out, kTokenDone, anyError ? kDoneError : 0, 0);
    }
  }

  int fd_;
  int number_;
  // Belongs to main, like the record, and is only read here.
  const std::vector<Rule>& rules_;
  Record& record_;
  // 0 until the login arrives; it then decides whether requests start with headers.
  std::uint32_t tdsVersion_ = 0;
  std::uint32_t packetSize_ = 4096;
  std::string database_ = "master";
};

// ---------------------------------------------------------------- main

struct Options {
  std::string script;
  std::string record;
  bool silent = false;
};

// Prints a message and ends with status 2 on an unknown argument, an option without its value or a
// missing file. A silent server needs no script, because it sends no replies.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--silent") {
      options.silent = true;
    } else if (argument == "--script" && i + 1 < argc) {
      options.script = argv[++i];
    } else if (argument == "--record" && i + 1 < argc) {
      options.record = argv[++i];
    } else {
      std::cerr << "usage: tds_loopback_server --script FILE --record FILE [--silent]\n";
      std::exit(2);
    }
  }
  // The record is needed in silent mode too, where it lists the connections.
  if (options.record.empty() || (!options.silent && options.script.empty())) {
    std::cerr << "tds_loopback_server: --record (and --script unless --silent) are needed\n";
    std::exit(2);
  }
  return options;
}

int ListenOnLoopback() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reads back.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("tds_loopback_server: listen");
    std::exit(2);
  }
  // Printed only once the socket is listening, so whoever reads the line can connect at once. The
  // flush matters because output to a pipe is buffered and the starting process waits for this
  // line.
  std::cout << ntohs(address.sin_port) << std::endl;
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  // The script and the record are opened before the port is printed. If either fails, the process
  // ends without that line and the start is seen to have failed.
  const std::vector<Rule> rules = options.silent ? std::vector<Rule>{} : ReadScript(options.script);
  Record record(options.record);
  const int listener = ListenOnLoopback();
  const auto deadline = std::chrono::steady_clock::now() + kLifetime;
  // Keeps the sockets open until the process ends; a closed one would give the client an error
  // instead of the silence a timeout test needs.
  std::vector<int> held;  // the silent server's connections, never answered
  int connections = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    std::array<pollfd, 2> watched{pollfd{listener, POLLIN, 0}, pollfd{STDIN_FILENO, POLLIN, 0}};
    // The one-second limit makes the loop check its deadline even when nothing happens. A failed
    // poll, such as one interrupted by a signal, is simply tried again.
    if (::poll(watched.data(), watched.size(), 1000) < 0) {
      continue;
    }
    // A closed pipe may be reported as a hang-up without any data, so both are watched. Only a
    // read that returns nothing ends the server; bytes that do arrive are thrown away.
    if ((watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      std::array<char, 64> discard{};
      if (::read(STDIN_FILENO, discard.data(), discard.size()) <= 0) {
        break;  // the test is done with the server
      }
    }
    if ((watched[0].revents & POLLIN) == 0) {
      continue;
    }
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) {
      continue;
    }
    // Numbers start at 1 and follow the order of acceptance, which is how the record tells
    // connections apart.
    ++connections;
    if (options.silent) {
      record.Add(connections, {"connected"});
      held.push_back(client);
      continue;
    }
    // The socket and its number are copied because the loop goes on to change them. Rules and
    // record are referred to in main's own frame, so main must not return while a detached thread
    // may run; it leaves through _Exit, which destroys neither.
    std::thread([client, connections, &rules, &record] {
      Connection connection(client, connections, rules, record);
      connection.Serve();
    }).detach();
  }
  // Connections still being served end with the process.
  std::_Exit(0);
}
