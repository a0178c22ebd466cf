#include "summary/AreaFlags.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "summary/SummaryStatements.h"

namespace schedconv {
namespace {

// SQL Server accepts at most 2100 parameters in one statement; a longer
// selection is flagged in several statements of this many codes each.
constexpr std::size_t kMaxCodesPerStatement = 2000;

struct AreaFlagTexts {
  const char* reset;
  const char* codeMarker;
  const char* selectionEnd;
};

const AreaFlagTexts& TextsFor(StatementForm form) {
  static constexpr AreaFlagTexts kSqlServer{statements::kResetAreaFlags.data(),
                                            statements::kAreaCodeMarker,
                                            statements::kSelectedAreasEnd};
  static constexpr AreaFlagTexts kSqlite{statements::kResetAreaFlagsSqlite.data(),
                                         statements::kAreaCodeMarkerSqlite,
                                         statements::kSelectedAreasEndSqlite};
  return form == StatementForm::Sqlite ? kSqlite : kSqlServer;
}

// The text with every %d replaced by the value in decimal.
std::string WithValue(std::string_view text, int value) {
  const std::string digits = std::to_string(value);
  std::string statement(text);
  for (std::size_t at = statement.find("%d"); at != std::string::npos;
       at = statement.find("%d", at + digits.size())) {
    statement.replace(at, 2, digits);
  }
  return statement;
}

// The flag statement up to its first code marker: SQL Server's is the reset
// statement with the code test added.
std::string FlagStatementHead(StatementForm form, int value) {
  if (form == StatementForm::Sqlite) {
    return WithValue(statements::kFlagSelectedAreasSqlite.data(), value);
  }
  return WithValue(statements::kResetAreaFlags.data(), value) +
         statements::kSelectedAreasClause.data();
}

// The SQLite forms of each code, in the order of the codes: the code without
// its trailing blanks, then with one blank more each time.
std::vector<std::string> SqliteCodeForms(const std::vector<std::string>& areaCodes) {
  std::vector<std::string> forms;
  forms.reserve(areaCodes.size() * statements::kAreaCodeFormsSqlite);
  for (const std::string& code : areaCodes) {
    std::string form = code.substr(0, code.find_last_not_of(' ') + 1);
    for (std::size_t blanks = 0; blanks < statements::kAreaCodeFormsSqlite; ++blanks) {
      forms.push_back(form);
      form.push_back(' ');
    }
  }
  return forms;
}

}  // namespace

std::string ResetAreaFlagsStatement(StatementForm form, int value) {
  return WithValue(TextsFor(form).reset, value);
}

std::string FlagSelectedAreasStatement(StatementForm form, int value, std::size_t codeCount) {
  const AreaFlagTexts& texts = TextsFor(form);
  std::string statement = FlagStatementHead(form, value);
  for (std::size_t i = 0; i < codeCount; ++i) {
    if (i > 0) {
      statement += ", ";
    }
    statement += texts.codeMarker;
  }
  statement += texts.selectionEnd;
  return statement;
}

int ResetAreaFlags(CScheduleDBHandler& handler, int value) {
  return handler.Database().Execute(StepName{"reset area flags"},
                                    ResetAreaFlagsStatement(StatementFormOf(handler), value));
}

int FlagSelectedAreas(CScheduleDBHandler& handler, const std::vector<std::string>& areaCodes,
                      int value) {
  const StatementForm form = StatementFormOf(handler);
  // The parameters of each code: the code itself, or its SQLite forms.
  const std::vector<std::string> sqliteForms =
      form == StatementForm::Sqlite ? SqliteCodeForms(areaCodes) : std::vector<std::string>{};
  const std::span<const std::string> parameters = form == StatementForm::Sqlite
                                                      ? std::span<const std::string>(sqliteForms)
                                                      : std::span<const std::string>(areaCodes);
  const std::size_t perCode =
      form == StatementForm::Sqlite ? statements::kAreaCodeFormsSqlite : std::size_t{1};
  std::vector<BoundStatement> statements;
  for (std::size_t first = 0; first < areaCodes.size(); first += kMaxCodesPerStatement) {
    const std::size_t share = std::min(kMaxCodesPerStatement, areaCodes.size() - first);
    statements.push_back(BoundStatement{FlagSelectedAreasStatement(form, value, share),
                                        parameters.subspan(first * perCode, share * perCode)});
  }
  if (statements.empty()) {
    return 1;
  }
  return handler.Database().ExecuteAsOneUnit(StepName{"flag selected areas"}, statements);
}

}  // namespace schedconv
