// Builds a large synthetic estimate database for the hand-off benchmark: the
// tables G, J, QSum and C filled with items whose spread resembles a real
// estimate. The same size and seed always give the same database.
//
//   bench_estimate_generator --schema FILE --items N [--seed S] OUTPUT
#include <sqlite3.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

// --- sqlite3 handles ----------------------------------------------------------

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
  throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

Database OpenFresh(const std::string& path) {
  std::remove(path.c_str());
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Database db(raw);
  if (rc != SQLITE_OK) {
    Fail(db.get(), "cannot create " + path);
  }
  return db;
}

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) {
    return;
  }
  const std::string text = message != nullptr ? message : "unknown error";
  sqlite3_free(message);
  throw std::runtime_error(text + "\n" + sql);
}

Statement Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    Fail(db, "cannot prepare " + sql);
  }
  return Statement(raw);
}

// A value bound to one parameter: an integer, a real, a text or NULL.
struct Null {};
using Value = std::variant<Null, std::int64_t, double, std::string>;

void Bind(sqlite3_stmt* statement, int index, const Value& value) {
  if (const auto* integer = std::get_if<std::int64_t>(&value)) {
    sqlite3_bind_int64(statement, index, *integer);
  } else if (const auto* real = std::get_if<double>(&value)) {
    sqlite3_bind_double(statement, index, *real);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                      SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(statement, index);
  }
}

// Runs a prepared insert once with the given values, in parameter order.
void Insert(sqlite3* db, sqlite3_stmt* statement, std::span<const Value> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    Bind(statement, static_cast<int>(i + 1), values[i]);
  }
  if (sqlite3_step(statement) != SQLITE_DONE) {
    Fail(db, "insert failed");
  }
  sqlite3_reset(statement);
}

// --- Deterministic values -------------------------------------------------------

// Draws from the raw 64-bit output of the engine, so that a seed gives the
// same estimate whatever standard library the generator was built with.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : engine_(seed) {}

  // A whole number in [low, high]; the ranges used are tiny against 2^64, so
  // the remainder's bias is far below anything the benchmark could notice.
  std::int64_t Between(std::int64_t low, std::int64_t high) {
    const auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<std::int64_t>(engine_() % span);
  }

  // True with the given chance in percent.
  bool Percent(int chance) { return Between(0, 99) < chance; }

  // A sum of money or hours with two decimals, in [low, high] hundredths.
  double Hundredths(std::int64_t low, std::int64_t high) {
    return static_cast<double>(Between(low, high)) / 100.0;
  }

 private:
  std::mt19937_64 engine_;
};

// --- The estimate ---------------------------------------------------------------

constexpr std::string_view kItemInsert =
    "INSERT INTO G (ceseq, acttyp, actsrt, actseq, actcoa, noitem, npct01, npct02, npct03, "
    "npct04, npct05, npct06, npct07, npct08, npct09, npct10, npct11, npct12, scharea, daypwk, "
    "shifts, hrspda) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kCostInsert =
    "INSERT INTO QSum (ceseq, hours, mcost, lcost, ORIGIN) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kResourceInsert =
    "INSERT INTO J (ceseq, actseq, acttyp, actsrt, actcoa, noitem, npct01) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kProjectInsert = "INSERT INTO C (descr, origin) VALUES (?, ?)";

// Sequence numbers of G lie below this; J rows that belong to no G sequence
// use numbers from here on.
constexpr std::int64_t kFreeSequence = 100000;

// The project's working calendar, repeated on every item as the host does.
struct Calendar {
  std::int64_t daypwk = 5;
  std::int64_t shifts = 1;
  double hrspda = 8.0;
};

Calendar DrawCalendar(Draw& draw) {
  constexpr std::array<double, 4> kHours{7.5, 8.0, 8.5, 10.0};
  Calendar calendar;
  calendar.daypwk = draw.Between(5, 6);
  calendar.shifts = draw.Between(1, 2);
  calendar.hrspda = kHours[static_cast<std::size_t>(draw.Between(0, 3))];
  return calendar;
}

// Activity type: mostly a schedulable type 1..90, some allowances outside.
std::int64_t DrawActivityType(Draw& draw) {
  if (draw.Percent(94)) {
    return draw.Between(1, 90);
  }
  return draw.Percent(30) ? 0 : draw.Between(91, 99);
}

// The area flag the database holds before the run: the run rewrites it for
// types 1..90, the others keep it.
Value DrawAreaFlag(Draw& draw) {
  const std::int64_t roll = draw.Between(0, 99);
  if (roll < 40) return std::int64_t{0};
  if (roll < 60) return std::int64_t{1};
  if (roll < 80) return std::int64_t{2};
  if (roll < 95) return Null{};
  return std::int64_t{3};
}

// A distribution percentage: half of the periods are empty.
std::int64_t DrawPeriodShare(Draw& draw) { return draw.Percent(50) ? 0 : draw.Between(1, 999999); }

// QSum.ORIGIN: three characters of source, the area code right-aligned in
// three characters, three blanks, then the takeoff reference.
std::string DrawOrigin(Draw& draw, std::int64_t ceseq) {
  std::string code;
  const std::int64_t roll = draw.Between(0, 99);
  if (roll < 90) {
    code = std::to_string(draw.Between(1, 60));
  } else if (roll < 95) {
    code = std::string("B") + std::to_string(draw.Between(1, 9));
  }  // else: an item booked to no area
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "E%02d%3s   T%07lld",
                static_cast<int>(draw.Between(1, 20)), code.c_str(), static_cast<long long>(ceseq));
  return text.data();
}

class EstimateWriter {
 public:
  EstimateWriter(sqlite3* db, std::uint64_t seed)
      : db_(db),
        draw_(seed),
        item_(Prepare(db, std::string(kItemInsert))),
        cost_(Prepare(db, std::string(kCostInsert))),
        resource_(Prepare(db, std::string(kResourceInsert))),
        project_(Prepare(db, std::string(kProjectInsert))) {}

  void Write(std::int64_t items) {
    const Calendar calendar = DrawCalendar(draw_);
    std::vector<std::int64_t> sequences;
    sequences.reserve(static_cast<std::size_t>(items));
    for (std::int64_t ceseq = 1; ceseq <= items; ++ceseq) {
      sequences.push_back(WriteItem(ceseq, calendar));
    }
    WriteLooseResources(items, sequences);
    WriteProject(items);
  }

 private:
  // One item of G with its cost sums and, for about a fifth, its J rows.
  // Returns its sequence number.
  std::int64_t WriteItem(std::int64_t ceseq, const Calendar& calendar) {
    const std::int64_t actseq = draw_.Between(1, kFreeSequence - 1);
    std::vector<Value> row{ceseq,  DrawActivityType(draw_), draw_.Between(1, 99999),
                           actseq, draw_.Between(1, 999),   draw_.Between(1, 20)};
    for (int period = 0; period < 12; ++period) {
      row.emplace_back(DrawPeriodShare(draw_));
    }
    row.push_back(DrawAreaFlag(draw_));
    row.insert(row.end(), {calendar.daypwk, calendar.shifts, calendar.hrspda});
    Insert(db_, item_.get(), row);
    if (draw_.Percent(98)) {
      WriteCostSums(ceseq);
    }
    if (draw_.Percent(20)) {
      const std::int64_t count = draw_.Between(1, 3);
      for (std::int64_t i = 0; i < count; ++i) {
        WriteResource(ceseq, draw_.Percent(90) ? actseq : draw_.Between(1, kFreeSequence - 1));
      }
    }
    return actseq;
  }

  void WriteCostSums(std::int64_t ceseq) {
    const double hours = draw_.Hundredths(0, 999999);
    const double mcost =
        draw_.Percent(5) ? -draw_.Hundredths(1, 500000) : draw_.Hundredths(0, 99999999);
    const double lcost = draw_.Hundredths(0, 99999999);
    const std::array<Value, 5> row{ceseq, hours, mcost, lcost, DrawOrigin(draw_, ceseq)};
    Insert(db_, cost_.get(), row);
  }

  void WriteResource(std::int64_t ceseq, std::int64_t actseq) {
    const std::array<Value, 7> row{ceseq,
                                   actseq,
                                   draw_.Between(1, 90),
                                   draw_.Between(1, 99999),
                                   draw_.Between(1, 999),
                                   draw_.Between(1, 20),
                                   DrawPeriodShare(draw_)};
    Insert(db_, resource_.get(), row);
  }

  // J rows of resources booked to no item of G: most share the sequence of
  // some item, the others a sequence of their own.
  void WriteLooseResources(std::int64_t items, const std::vector<std::int64_t>& sequences) {
    const std::int64_t loose = items / 50;
    for (std::int64_t k = 1; k <= loose; ++k) {
      const std::int64_t ceseq = items + k;
      std::int64_t actseq = kFreeSequence + k;
      if (!sequences.empty() && draw_.Percent(60)) {
        actseq = sequences[static_cast<std::size_t>(
            draw_.Between(0, static_cast<std::int64_t>(sequences.size()) - 1))];
      }
      WriteResource(ceseq, actseq);
      if (draw_.Percent(95)) {
        WriteCostSums(ceseq);
      }
    }
  }

  void WriteProject(std::int64_t items) {
    const std::array<std::array<Value, 2>, 3> rows{{
        {std::string("Process plant extension, ") + std::to_string(items) + " items",
         std::string("TITLE")},
        {std::string("Orvik Engineering"), std::string("CLIENT")},
        {std::string("North site, unit 4"), std::string("SITE")},
    }};
    for (const auto& row : rows) {
      Insert(db_, project_.get(), row);
    }
  }

  sqlite3* db_;
  Draw draw_;
  Statement item_;
  Statement cost_;
  Statement resource_;
  Statement project_;
};

// --- Command line ---------------------------------------------------------------

struct Options {
  std::string schemaPath;
  std::string outputPath;
  std::int64_t items = 0;
  std::uint64_t seed = 1;
};

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--schema" && hasValue) {
      options.schemaPath = args[++i];
    } else if (args[i] == "--items" && hasValue) {
      const auto items = ParseNumber<std::int64_t>(args[++i]);
      if (!items || *items < 0) return std::nullopt;
      options.items = *items;
    } else if (args[i] == "--seed" && hasValue) {
      const auto seed = ParseNumber<std::uint64_t>(args[++i]);
      if (!seed) return std::nullopt;
      options.seed = *seed;
    } else if (options.outputPath.empty() && !args[i].starts_with("--")) {
      options.outputPath = args[i];
    } else {
      return std::nullopt;
    }
  }
  if (options.schemaPath.empty() || options.outputPath.empty()) {
    return std::nullopt;
  }
  return options;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Generate(const Options& options) {
  const std::string schema = ReadText(options.schemaPath);
  const Database db = OpenFresh(options.outputPath);
  // The file is thrown away when generation fails, so it needs no journal.
  Exec(db.get(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
  Exec(db.get(), schema);
  Exec(db.get(), "BEGIN");
  EstimateWriter(db.get(), options.seed).Write(options.items);
  Exec(db.get(), "COMMIT");
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs("usage: bench_estimate_generator --schema FILE --items N [--seed S] OUTPUT\n",
               stderr);
    return 2;
  }
  try {
    Generate(*options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_estimate_generator: %s\n", error.what());
    std::remove(options->outputPath.c_str());
    return 1;
  }
  return 0;
}
