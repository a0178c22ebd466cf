// The connection strings and the detach batch from arbitrary names: every
// value reads back unchanged under the connection string grammar of
// Microsoft's drivers, so no name can end its value early or add an
// attribute; for FreeTDS a name with a closing brace is refused and any other
// reads back the same; the detach batch, of any length, carries the name as
// one bracketed identifier.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "db/CScheduleDBHandler.h"
#include "platform/Platform.h"
#include "run/DatabaseIdentity.h"

namespace {

using schedconv::fuzz::Require;

using Attributes = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kDetachStart = "USE master; ALTER DATABASE [";
constexpr std::string_view kDetachMiddle =
    " SET SINGLE_USER WITH ROLLBACK IMMEDIATE; EXEC master.dbo.sp_detach_db @dbname = N'";

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A braced value starting at text[pos] == '{': "}}" stands for one brace, a
// single "}" ends it. The position after it, or nullopt when unterminated.
std::optional<std::size_t> ReadBraced(std::string_view text, std::size_t pos, std::string& value) {
  value.clear();
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    if (text[i] != '}') {
      value.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == '}') {
      value.push_back('}');
      ++i;
    } else {
      return i + 1;
    }
  }
  return std::nullopt;
}

// The attributes of a connection string as the driver manager splits it:
// key=value pairs separated by semicolons, a value either braced or running
// to the next semicolon. nullopt when the string does not follow the grammar.
std::optional<Attributes> ParseConnectionString(std::string_view text) {
  Attributes attributes;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t equals = text.find('=', pos);
    if (equals == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string key(TrimBlanks(text.substr(pos, equals - pos)));
    std::string value;
    pos = equals + 1;
    if (pos < text.size() && text[pos] == '{') {
      const std::optional<std::size_t> after = ReadBraced(text, pos, value);
      if (!after || (*after < text.size() && text[*after] != ';')) {
        return std::nullopt;
      }
      pos = *after;
    } else {
      const std::size_t semicolon = std::min(text.find(';', pos), text.size());
      value = std::string(text.substr(pos, semicolon - pos));
      pos = semicolon;
    }
    attributes.emplace_back(key, value);
    if (pos < text.size()) {
      ++pos;  // the semicolon
    }
  }
  return attributes;
}

void CheckBraceQuoted(const std::string& value) {
  const std::string quoted = schedconv::BraceQuoted(value);
  std::string back;
  const std::optional<std::size_t> end = ReadBraced(quoted, 0, back);
  Require(end.has_value() && *end == quoted.size(), "a braced value ends at its last brace");
  Require(back == value, "a braced value reads back unchanged");
}

std::vector<std::string> Keys(const Attributes& attributes) {
  std::vector<std::string> keys;
  for (const auto& attribute : attributes) {
    keys.push_back(attribute.first);
  }
  return keys;
}

std::string ValueOf(const Attributes& attributes, const std::string& key) {
  std::string value;
  std::size_t found = 0;
  for (const auto& attribute : attributes) {
    if (attribute.first == key) {
      value = attribute.second;
      ++found;
    }
  }
  Require(found == 1, "every attribute appears once");
  return value;
}

// The string built from fuzzed names has the same attributes, in the same
// order, as the one built from plain names (`reference`): no name ends its
// value early or adds an attribute. The values named in `expected` read back
// as given.
void CheckAttributes(const std::string& connectionString, const std::string& reference,
                     const Attributes& expected) {
  const std::optional<Attributes> parsed = ParseConnectionString(connectionString);
  const std::optional<Attributes> plain = ParseConnectionString(reference);
  Require(parsed.has_value() && plain.has_value(), "the connection string follows the grammar");
  Require(Keys(*parsed) == Keys(*plain), "names add no attribute and remove none");
  for (const auto& [key, value] : expected) {
    Require(ValueOf(*parsed, key) == value, "every value reads back unchanged");
  }
}

void CheckDetachBatch(const std::string& databaseName) {
  const std::string batch = schedconv::DetachBatchText(databaseName);
  std::size_t brackets = 0;
  std::size_t apostrophes = 0;
  for (const char c : databaseName) {
    brackets += c == ']' ? 1 : 0;
    apostrophes += c == '\'' ? 1 : 0;
  }
  const std::size_t fullLength = kDetachStart.size() + databaseName.size() + brackets + 1 +
                                 kDetachMiddle.size() + databaseName.size() + apostrophes + 1;
  Require(batch.size() == fullLength, "the batch is the whole detach, never cut");
  Require(batch.compare(0, kDetachStart.size(), kDetachStart) == 0, "the batch switches to master");
  std::string identifier;
  std::size_t i = kDetachStart.size();
  for (; i < batch.size(); ++i) {
    if (batch[i] != ']') {
      identifier.push_back(batch[i]);
    } else if (i + 1 < batch.size() && batch[i + 1] == ']') {
      identifier.push_back(']');
      ++i;
    } else {
      break;
    }
  }
  Require(identifier == databaseName, "the identifier is the database name");
  Require(std::string_view(batch).substr(i + 1, kDetachMiddle.size()) == kDetachMiddle,
          "nothing follows the identifier but the detach");
  std::string literal;
  for (i += 1 + kDetachMiddle.size(); i < batch.size(); ++i) {
    if (batch[i] != '\'') {
      literal.push_back(batch[i]);
    } else if (i + 1 < batch.size() && batch[i + 1] == '\'') {
      literal.push_back('\'');
      ++i;
    } else {
      break;
    }
  }
  Require(literal == databaseName, "the string literal is the database name");
  Require(i + 1 == batch.size(), "the literal ends the batch");
}

// Names come from C strings (computer, user, command line): no zero bytes.
std::string Name(FuzzedDataProvider& input, std::size_t longest) {
  std::string text = input.ConsumeRandomLengthString(longest);
  return text.substr(0, text.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string computer = Name(input, 32);
  const std::string user = Name(input, 64);
  const std::string server = Name(input, 128);
  const std::string directory = Name(input, 300);

  const std::string databaseName = schedconv::ComposeDatabaseName(computer, user, directory);
  Require(databaseName.rfind("XJV120_", 0) == 0, "the name starts with product and version");
  Require(databaseName.find_first_of(" .\\/-~!@$(){}+=") == std::string::npos,
          "the name holds none of the replaced characters");

  CheckBraceQuoted(server);
  CheckBraceQuoted(directory);
  for (const bool freeTds : {false, true}) {
    schedconv::SqlServerClientChoice client;
    client.driver.name = "ODBC Driver 18 for SQL Server";
    client.driver.family =
        freeTds ? schedconv::DriverFamily::FreeTds : schedconv::DriverFamily::Microsoft;
    client.trustServerCertificate = freeTds;
    const std::string plain = schedconv::PlainConnectionString(client, server, databaseName);
    const std::string attaching =
        schedconv::AttachingConnectionString(client, server, databaseName, directory);
    if (freeTds && server.find('}') != std::string::npos) {
      Require(plain.empty() && attaching.empty(), "FreeTDS is given no closing brace");
      continue;
    }
    if (freeTds && directory.find('}') != std::string::npos) {
      Require(attaching.empty(), "FreeTDS is given no closing brace");
    } else {
      CheckAttributes(
          attaching,
          schedconv::AttachingConnectionString(client, "server", "database", "directory"),
          {{"Server", server},
           {"AttachDbFilename", schedconv::platform::JoinPath(directory, "REPORTS.MDF")},
           {"Database", databaseName}});
    }
    CheckAttributes(plain, schedconv::PlainConnectionString(client, "server", "database"),
                    {{"Server", server}, {"Database", databaseName}});
  }

  const std::string embedded = schedconv::EmbeddedConnectionString(directory);
  if (directory.find(';') != std::string::npos || directory.starts_with('{')) {
    Require(embedded.empty(), "a path the driver would misread is refused");
  } else {
    CheckAttributes(
        embedded, schedconv::EmbeddedConnectionString("/project/REPORTS.sqlite"),
        {{"Driver",
          std::string(schedconv::TraitsOf(schedconv::DriverFamily::SqliteOdbc).registeredName)},
         {"Database", directory}});
  }
  CheckDetachBatch(databaseName);
  CheckDetachBatch(server);
  return 0;
}
