#include "odbc/OdbcError.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace schedconv {
namespace {

// A diagnostic message names the components it passed through in brackets
// before its text: vendor, component, and for a data source's own message the
// data source ("[FreeTDS][SQL Server]Invalid object name 'J'."). At most this
// many lead a message.
constexpr std::size_t kMostComponentTags = 3;

// The component tags that lead a diagnostic message, and the message after
// them less the blank that may separate the two. A bracket followed by a
// period is a qualified name of the message ("[dbo].[G] is not ..."), not a
// component.
std::pair<std::string_view, std::string_view> SplitComponentTags(std::string_view message) {
  std::size_t end = 0;
  for (std::size_t tags = 0; tags < kMostComponentTags; ++tags) {
    if (end >= message.size() || message[end] != '[') {
      break;
    }
    const std::size_t close = message.find(']', end);
    if (close == std::string_view::npos ||
        message.substr(end + 1, close - end - 1).find('[') != std::string_view::npos) {
      break;
    }
    if (close + 1 < message.size() && message[close + 1] == '.') {
      break;
    }
    end = close + 1;
  }
  std::string_view text = message.substr(end);
  if (end > 0 && text.starts_with(' ')) {
    text.remove_prefix(1);
  }
  return {message.substr(0, end), text};
}

// An informational record: SQLSTATE class 01, a warning.
bool IsWarning(const ConnectionDiagnostic& record) { return record.sqlState.starts_with("01"); }

}  // namespace

CScheduleError ErrorFromDiagnostics(const std::vector<ConnectionDiagnostic>& records) {
  if (records.empty()) {
    return MakeOwnError(kErrorUnspecified);
  }
  // The first error record, as the failure it reports; informational records
  // around it say nothing about the failure.
  const auto firstError = std::find_if_not(records.begin(), records.end(), IsWarning);
  const ConnectionDiagnostic& reported =
      firstError != records.end() ? *firstError : records.front();
  const auto [tags, text] = SplitComponentTags(reported.message);
  CScheduleError error;
  error.code = static_cast<std::uint32_t>(reported.nativeError);
  error.message = reported.sqlState;
  if (!tags.empty()) {
    error.source = std::string(tags);
  }
  error.description = std::string(text);
  return error;
}

}  // namespace schedconv
