// One query at a time on the run's connection: the whole result fetched into
// a snapshot when it opens, walked first to last, fields read by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "db/CScheduleDatabase.h"
#include "db/FieldValue.h"
#include "db/ScheduleError.h"

namespace schedconv {

class DatabaseConnection;
class Snapshot;  // the materialised rows of the last query

class CScheduleRecordset {
 public:
  CScheduleRecordset();  // bound to no database
  explicit CScheduleRecordset(const CScheduleDatabase& database);
  CScheduleRecordset(const CScheduleRecordset&) = delete;
  CScheduleRecordset& operator=(const CScheduleRecordset&) = delete;
  virtual ~CScheduleRecordset();  // never raises

  // 1 opened; 0 failed after the error report was shown. An empty text runs
  // the previous query again. Errors of the opening Close reach the caller.
  int Open(const std::string& query);
  // The same for a step of the run: the diagnostic log of the database shows
  // the query under the step's name, with its time and the rows it returned,
  // and for a failure the whole report.
  int Open(StepName step, const std::string& query);
  int IsOpen();
  void Close();          // raises CScheduleError when the platform fails
  int GetRecordCount();  // raises CScheduleError on a closed recordset
  bool IsEOF();          // raises CScheduleError on a closed recordset
  void MoveNext();       // raises CScheduleError at the end or when closed

  // 1 read, 0 failed (silently, output unchanged). Names compare without case.
  int GetFieldInt(const std::string& fieldName, std::int32_t& value);
  int GetFieldDouble(const std::string& fieldName, double& value);
  int GetFieldValue(const std::string& fieldName, CFieldValue& value);

  // The index of the open result's field of that name, compared without
  // regard to case, for reading it row after row without seeking it again;
  // empty when closed or when the result has no such field.
  std::optional<std::size_t> FieldIndex(const std::string& fieldName);
  // The reads above, of the field at an index FieldIndex gave for this
  // opening; 0 also for an index the result does not have.
  int GetFieldIntAt(std::size_t field, std::int32_t& value);
  int GetFieldDoubleAt(std::size_t field, double& value);
  // The same reads of several fields of the current record, which is found
  // once for them all: the field at each place of `fields` into the value
  // at the same place of `values` (as many), each as its read above would
  // leave it. How many fields were read.
  std::size_t GetFieldIntsAt(std::span<const std::size_t> fields,
                             std::span<std::int32_t* const> values);
  std::size_t GetFieldDoublesAt(std::span<const std::size_t> fields,
                                std::span<double* const> values);

  [[nodiscard]] const char* ReportText() const { return report_.data(); }
  // The kind of the error the last failed Open reported, where it is one of
  // the embedded database's (see CScheduleDatabase::LastEmbeddedProblem).
  [[nodiscard]] EmbeddedProblem LastEmbeddedProblem() const { return embeddedProblem_; }

 private:
  // `read` of the current record's field; empty when there is no current
  // record, no field of that name, or when the value cannot be copied.
  template <typename Read>
  std::optional<std::invoke_result_t<Read, const Snapshot&, std::size_t, std::size_t>> ReadCurrent(
      const std::string& fieldName, Read read);
  // The same for the field at a column index.
  template <typename Read>
  std::optional<std::invoke_result_t<Read, const Snapshot&, std::size_t, std::size_t>>
  ReadCurrentAt(std::size_t column, Read read);
  // The same once the current record is known to be there.
  template <typename Read>
  std::optional<std::invoke_result_t<Read, const Snapshot&, std::size_t, std::size_t>> ReadAt(
      std::size_t column, Read read);
  template <typename Value, typename Read>
  std::size_t ReadFieldsAt(std::span<const std::size_t> fields, std::span<Value* const> values,
                           Read read);
  [[nodiscard]] bool HasCurrentRecord();
  // True for a field the current record has and whose value reads.
  [[nodiscard]] bool IsReadableField(std::size_t column) const;
  // Raises kErrorObjectClosed unless open.
  void RequireOpen();
  // A query that could not be opened: its report composed, written to the
  // log and shown; 0.
  int Refuse(StepName step, const platform::LogStopwatch& stopwatch, const CScheduleError& error,
             const std::string& query);

  std::shared_ptr<DatabaseConnection> connection_;
  std::unique_ptr<Snapshot> snapshot_;  // present while open
  std::uint64_t opening_ = 0;           // the connection's opening the rows were read in
  std::size_t position_ = 0;            // the current record; the row count at the end
  std::string query_;
  schedconv::ReportText report_{};
  EmbeddedProblem embeddedProblem_ = EmbeddedProblem::None;
  platform::DiagnosticLog* log_ = nullptr;  // the database's
};

}  // namespace schedconv
