// One query at a time on the run's connection, walked first to last, fields
// read by name: the whole result fetched into a snapshot when it opens, or,
// for a caller that only moves forward, read a few rows at a time while the
// query's statement stays open.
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
class Snapshot;  // the rows of the last query at hand

// How a recordset holds the rows of its query.
enum class CursorType {
  // The whole result, read when the query opens: the rows as they were then,
  // whatever happens to the tables afterwards.
  Static,
  // A few rows at a time, read as the cursor moves on, the rows of the
  // result as it was when the query opened (SQLite's read transaction) and
  // memory that of the rows at hand: for a caller that never moves back and
  // does not change the tables it reads while it reads them.
  ForwardOnly,
};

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
  int Open(StepName step, const std::string& query, CursorType cursor = CursorType::Static);
  int IsOpen();
  void Close();  // raises CScheduleError when the platform fails
  // The rows of the whole result, exact for either cursor (a forward one has
  // them counted: see DatabaseEngine). Raises CScheduleError on a closed
  // recordset and when the count fails.
  int GetRecordCount();
  bool IsEOF();  // raises CScheduleError on a closed recordset
  // Raises CScheduleError at the end, when closed, and when reading the next
  // rows of a forward cursor fails (the recordset is then at its end).
  void MoveNext();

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

  // The rows of a forward cursor after those at hand, or its end.
  void ReadOn();
  // The log's line of a forward cursor that closes.
  void LogForwardClose();

  std::shared_ptr<DatabaseConnection> connection_;
  std::unique_ptr<Snapshot> snapshot_;  // present while open
  std::uint64_t opening_ = 0;           // the connection's opening the rows were read in
  std::size_t position_ = 0;            // the current record; the row count at the end
  // A forward cursor: its stream on the connection (0 for a static one, and
  // once the stream has ended), and the rows before those at hand.
  std::uint64_t stream_ = 0;
  bool forward_ = false;
  std::size_t passed_ = 0;
  // What the log says of a forward cursor when it closes.
  StepName step_ = kNoStep;
  std::unique_ptr<platform::LogStopwatch> forwardStopwatch_;
  std::string query_;
  schedconv::ReportText report_{};
  EmbeddedProblem embeddedProblem_ = EmbeddedProblem::None;
  platform::DiagnosticLog* log_ = nullptr;  // the database's
};

}  // namespace schedconv
