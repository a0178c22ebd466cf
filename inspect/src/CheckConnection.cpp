/*
 * Chooses between a project's embedded database file and its SQL Server database, opens it through
 * the converter's own connection code, and reads query rows back as text. ChooseDatabase gathers
 * the paths and names; OpenProjectDatabase connects with them and turns the connection report into
 * a list of attempts in words. QueryRows and DetachAgain then work on the same handler, which the
 * caller owns.
 */
#include "CheckConnection.h"

#include <fmt/format.h>

#include "db/CScheduleRecordset.h"
#include "platform/Platform.h"
#include "run/DatabaseIdentity.h"

namespace schedconv::inspect {
namespace {

std::string ValueText(const CFieldValue& value) {
  return std::visit(
      [](const auto& held) -> std::string {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, std::string>) {
          return held;
        } else if constexpr (std::is_same_v<Held, FieldDecimal>) {
          // Goes through a double, so digits beyond a double's precision do not reach the text.
          return fmt::format("{}", held.ToDouble());
        } else if constexpr (std::is_arithmetic_v<Held>) {
          return fmt::format("{}", held);
        } else {
          return {};  // null, or nothing read
        }
      },
      value);
}

}  // namespace

DatabaseChoice ChooseDatabase(const std::string& projectDirectory) {
  DatabaseChoice choice;
  // As the converter finds it: a link of another user in its place is the
  // project's own database, which the converter does not follow.
  const platform::ProjectFile database =
      platform::LocateProjectFile(platform::JoinPath(projectDirectory, kEmbeddedDatabaseFile));
  choice.embeddedPath = database.path;
  // A foreign link counts as embedded too, so that OpenProjectDatabase reports on the file and not
  // on a server.
  choice.embedded = database.kind == platform::ProjectFile::Kind::Regular ||
                    database.kind == platform::ProjectFile::Kind::ForeignLink;
  choice.foreignLink = database.kind == platform::ProjectFile::Kind::ForeignLink;
  const DatabaseIdentity identity = DeriveDatabaseName(projectDirectory);
  choice.serverName = ReadServerName();
  choice.databaseName = identity.databaseName;
  choice.longProjectDirectory = identity.longProjectDirectory;
  choice.attachPath = AttachedDatabasePath(identity.longProjectDirectory);
  return choice;
}

// The connection call is not told choice.embedded, which only selects how its report is read. The
// choice must therefore come from the same projectDirectory, or the attempts describe the wrong
// database.
OpenOutcome OpenProjectDatabase(CScheduleDBHandler& handler, const DatabaseChoice& choice,
                                const std::string& projectDirectory) {
  ConnectionReport report;
  const ConnectResult result = ConnectProjectDatabase(
      handler, choice.serverName, choice.databaseName,
      DeriveDatabaseName(projectDirectory).longProjectDirectory, projectDirectory, &report);
  OpenOutcome outcome;
  outcome.opened = result != ConnectResult::Failed;
  if (choice.embedded) {
    outcome.attempts.push_back(
        {"the embedded database " + choice.embeddedPath, outcome.opened,
         choice.foreignLink ? "it is a symbolic link of another user, which is not followed"
                            : EmbeddedProblemText(report.embedded, choice.embeddedPath)});
    // Leaves the driver fields at their defaults, as no server is involved.
    return outcome;
  }
  outcome.driver = SqlServerClientText(report.client);
  outcome.driverInstalled = report.client.driver.installed;
  const std::string server = choice.serverName.empty() ? "(no server named)" : choice.serverName;
  // The order matters: refused names outrank everything, then the reason an attempt was not made,
  // and only an attempt really made is explained by its failure cause.
  const auto why = [&](ConnectionFailureCause cause, const std::string& notMade) {
    if (report.refused) {
      return std::string("the driver cannot be given these names (see above)");
    }
    return notMade.empty() ? ConnectionFailureText(cause, report.client.driver, choice.serverName)
                           : "not tried: " + notMade;
  };
  outcome.attempts.push_back(
      {fmt::format("database {} on the server {}", choice.databaseName, server),
       result == ConnectResult::Opened, why(report.plain, report.plainNotMade)});
  // Opened gives one attempt; OpenedByAttaching gives two, the first failed and the second opened;
  // Failed gives two failed ones.
  if (result != ConnectResult::Opened) {
    outcome.attempts.push_back(
        {fmt::format("attaching {} to the server {}", choice.attachPath, server),
         result == ConnectResult::OpenedByAttaching,
         why(report.attaching, report.attachingNotMade)});
  }
  outcome.attached = result == ConnectResult::OpenedByAttaching;
  return outcome;
}

bool DetachAgain(CScheduleDBHandler& handler, const DatabaseChoice& choice) {
  return handler.DetachDatabase(choice.databaseName) == 1;
}

std::optional<std::vector<std::vector<std::string>>> QueryRows(
    CScheduleDBHandler& handler, const std::string& query, const std::vector<std::string>& columns,
    EmbeddedProblem* problem) {
  CScheduleRecordset recordset(handler.Database());
  if (recordset.Open(query) == 0) {
    // Set on this path only; a failure while reading leaves the caller's value untouched.
    if (problem != nullptr) {
      *problem = recordset.LastEmbeddedProblem();
    }
    return std::nullopt;
  }
  std::vector<std::vector<std::string>> rows;
  try {
    (void)recordset.GetRecordCount();
    // A query without rows skips the loop and returns an empty list, which differs from nullopt.
    while (!recordset.IsEOF()) {
      std::vector<std::string>& row = rows.emplace_back();
      for (const std::string& column : columns) {
        // Declared anew for each column, so that a read that fills in nothing cannot repeat the
        // previous column's value.
        CFieldValue value;
        (void)recordset.GetFieldValue(column, value);
        row.push_back(ValueText(value));
      }
      recordset.MoveNext();
    }
    recordset.Close();
  } catch (const CScheduleError&) {
    // Rows already read are dropped, so a caller never takes a partial result for a whole one.
    return std::nullopt;
  }
  return rows;
}

}  // namespace schedconv::inspect
