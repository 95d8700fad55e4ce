/*
 * Turns the measured runs of libtunex, SQLite and the raw file bound into a text table, a JSON
 * document and a list of goals with verdicts. Phase times pass through helpers that turn a failed
 * run or a phase that was not run into an empty optional, and ratios carry that emptiness on, so a
 * missing figure ends as a dash, a null or a missed goal and not as a made-up number. The text and
 * the JSON share the row order, the helpers and the goals, which are computed from the sizes
 * alone, so both give the same verdicts. No state is kept between calls; the caller supplies the
 * sizes and the output stream.
 */
#include "report.h"

#include <sqlite3.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <optional>

#include "storage/file_names.h"

namespace tunex::bench {
namespace {

// The rows of the table: the phases, with adding, rebuilding and the first
// write-back also summed, as a host that builds a catalogue pays for them.
constexpr int kBuildRow = kPhaseCount;
// The sum row takes the number just past the last phase. It is therefore no valid index into the
// per-phase arrays, and code that walks the rows must test for it before indexing.
constexpr int kRowCount = kPhaseCount + 1;
// The order of the rows in both outputs. A new phase has to be entered here too: with too few
// entries the language fills the rest with zeros, so row 0 would be printed again without a
// compile error.
constexpr int kRowOrder[kRowCount] = {
    kAdd,     kRebuild, kUpdate,     kBuildRow,  kOpen,        kFirstLookup, kBrowse,
    kRefresh, kDelete,  kRefreshOne, kDeleteOne, kBookmarkOne, kPlaylistEdit};

// The sum row is caught first because it is not a phase that phase_name could be asked about.
const char* row_name(int row) {
  return row == kBuildRow ? "add+rebuild+update" : phase_name(row);
}

// Seconds of a row, none when the engine has no such phase or failed.
std::optional<double> seconds(const RunResult& r, int row) {
  // A failed run gives nothing for any row, even for phases it had finished before it failed.
  if (!r.ok) return std::nullopt;
  // Negative seconds mark a phase that was not run, and the sum leaves them out. With 2.0 for
  // adding, -1 for rebuilding and 0.5 for the update, the row is 2.5.
  if (row == kBuildRow) {
    double sum = 0;
    bool any = false;
    for (const int phase : {kAdd, kRebuild, kUpdate}) {
      if (r.seconds[phase] >= 0) sum += r.seconds[phase];
      any = any || r.seconds[phase] >= 0;
    }
    // A separate flag, since a sum of 0 could also come from phases that ran in no measurable
    // time.
    if (any) return sum;
    return std::nullopt;
  }
  if (r.seconds[row] < 0) return std::nullopt;
  return r.seconds[row];
}

// The raw bound of a row: writing for the write-backs, reading for the open
// and the first lookup, the index's changed bytes for the deletion of one.
std::optional<double> raw_seconds(const RunResult& raw, int row) {
  // The sum row is held against the same raw write as the update alone, as the raw run has no
  // adding or rebuilding to time.
  if (row == kUpdate || row == kBuildRow) return seconds(raw, kUpdate);
  if (row == kOpen || row == kFirstLookup || row == kDeleteOne) return seconds(raw, row);
  return std::nullopt;
}

// Per track for the phases over the catalogue; none for a single operation.
std::optional<double> per_track_of(std::optional<double> value, int row, uint32_t tracks) {
  // The range test comes first, so that single_operation is asked only about real phases. The sum
  // row passes and gets a per-track figure.
  if (!value || (row < kPhaseCount && single_operation(row))) return std::nullopt;
  // Seconds to microseconds, then shared out: 2 s over 100,000 tracks is 20 us per track.
  return *value * 1e6 / tracks;
}

// Empty when either side is missing or the divisor is not positive, so no infinity reaches the
// output or a verdict.
std::optional<double> ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b <= 0) return std::nullopt;
  return *a / *b;
}

// Meant for libtunex with its three files; the size of the SQLite database is read from entry 0
// alone.
uint64_t total_bytes(const RunResult& r) {
  return r.file_bytes[0] + r.file_bytes[1] + r.file_bytes[2];
}

double mib(uint64_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The format must take an int width followed by a double, as in "%*.2f"; it is passed on
// unchecked, so a format with other arguments would be undefined behaviour.
void cell(std::FILE* out, std::optional<double> value, const char* format, int width) {
  if (value) {
    std::fprintf(out, format, width, *value);
  } else {
    std::fprintf(out, "%*s", width, "-");
  }
}

// Six significant digits, possibly with an exponent, which JSON accepts; a missing value has to be
// null, as a dash would break the document.
void json_number(std::FILE* out, std::optional<double> value) {
  if (value) {
    std::fprintf(out, "%.6g", *value);
  } else {
    std::fprintf(out, "null");
  }
}

// Quotes and backslashes are escaped and control characters dropped, since JSON allows none of
// them bare in a string. The cast to unsigned matters where char is signed: bytes from 0x80 up, as
// in UTF-8 text, would otherwise compare as negative and be lost.
std::string json_string(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) quoted += c;
  }
  return quoted + "\"";
}

// Matches the exact track count. The pointer leads into the caller's vector and holds only while
// that vector is unchanged; null means that this size was not run.
const SizeReport* find_size(const std::vector<SizeReport>& sizes, uint32_t tracks) {
  for (const SizeReport& s : sizes) {
    if (s.tracks == tracks) return &s;
  }
  return nullptr;
}

// The same arithmetic as per_track_of without its checks, for callers that have already ruled out
// missing values and single operations.
double per_track(double seconds, uint32_t tracks) {
  return seconds * 1e6 / tracks;
}

// One verdict on a goal: the measured value against its limit.
struct Target {
  std::string goal;
  // Empty when a figure needed for it is missing; the goal is still listed and counts as missed.
  std::optional<double> measured;
  double limit;
  // The direction of the comparison: true makes the limit a ceiling, false a floor.
  bool at_most;
};

// I/O counts use a negative value for unknown, as the phase times do.
std::optional<double> known(int64_t value) {
  if (value < 0) return std::nullopt;
  return static_cast<double>(value);
}

// The bytes an update may hand the system for what changed: twice the
// records holding a changed byte, and 1 MiB for the journal and the rest;
// where `whole_index` allows it (an update that changes most of the index),
// the index written whole as a new file in place of its changed records.
std::optional<double> write_bound(const PhaseIo& io, bool whole_index, uint64_t index_bytes) {
  // With either count unknown there is no bound, and the ratios built on it stay empty.
  if (io.changed_record_bytes < 0 || io.index_record_bytes < 0) return std::nullopt;
  const bool rewritten = whole_index && io.index_replaced == 1;
  // The index's records leave the doubled part once the whole file is counted, or they would be
  // charged twice. With 3 MiB of changed records, 2 MiB of them in a 10 MiB index, a rewritten
  // index gives 10 + 2 x 1 + 1 = 13 MiB, and one changed in place 2 x 3 + 1 = 7 MiB.
  const int64_t records =
      rewritten ? io.changed_record_bytes - io.index_record_bytes : io.changed_record_bytes;
  return (rewritten ? static_cast<double>(index_bytes) : 0.0) + 2.0 * static_cast<double>(records) +
         1024.0 * 1024.0;
}

// The sizes a goal is checked at: 100,000 and 1,000,000 tracks where they
// ran, else the largest size run.
std::vector<const SizeReport*> goal_sizes(const std::vector<SizeReport>& sizes) {
  // The pointers lead into `sizes`, which must outlive the list.
  std::vector<const SizeReport*> list;
  for (const uint32_t tracks : {100000u, 1000000u}) {
    if (const SizeReport* s = find_size(sizes, tracks)) list.push_back(s);
  }
  // Takes the last entry as the largest, so the sizes have to come in ascending order.
  if (list.empty() && !sizes.empty()) list.push_back(&sizes.back());
  return list;
}

// µs per track of every phase over the catalogue at `large` within `limit`
// times that at `small`.
void add_growth(std::vector<Target>& list, const SizeReport& large, const SizeReport& small,
                double limit) {
  for (int phase = 0; phase < kPhaseCount; ++phase) {
    // A single operation's time is not spread over the catalogue, so a figure per track would say
    // nothing about it.
    if (single_operation(phase)) continue;
    const auto a = seconds(large.libtunex, phase);
    const auto b = seconds(small.libtunex, phase);
    std::optional<double> growth;
    // Near 1 means that the time grows in step with the catalogue. With 5 s at 1,000,000 tracks
    // and 0.4 s at 100,000, it is 5 us against 4 us, a growth of 1.25.
    if (a && b && *b > 0) growth = per_track(*a, large.tracks) / per_track(*b, small.tracks);
    list.push_back({std::string(phase_name(phase)) + ": us/track at " +
                        std::to_string(large.tracks) + " / at " + std::to_string(small.tracks),
                    growth, limit, true});
  }
}

// The goals, as ratios measured in the same run.
std::vector<Target> targets(const std::vector<SizeReport>& sizes) {
  std::vector<Target> list;
  for (const SizeReport* s : goal_sizes(sizes)) {
    // Goals repeat for each size, and this suffix is what tells them apart in the output.
    const std::string at = " at " + std::to_string(s->tracks);
    const RunResult& t = s->libtunex;
    const RunResult& q = s->sqlite;
    // Goals with SQLite on top are floors, as a larger ratio means a faster libtunex; those with
    // libtunex on top are ceilings.
    list.push_back({"add+rebuild+update: SQLite / libtunex" + at,
                    ratio(seconds(q, kBuildRow), seconds(t, kBuildRow)), 10.0, false});
    std::optional<double> worst;
    // Runs are paired by position, and those without a partner in the other engine are left out.
    for (size_t run = 0; run < s->libtunex_runs.size() && run < s->sqlite_runs.size(); ++run) {
      const auto r =
          ratio(seconds(s->sqlite_runs[run], kBuildRow), seconds(s->libtunex_runs[run], kBuildRow));
      // A pair in which either engine failed is skipped and does not count as the worst.
      if (!r) continue;
      // The smallest ratio is the worst here: 12, 9 and 11 give 9, which passes the floor of 8.
      worst = worst ? std::min(*worst, *r) : *r;
    }
    list.push_back({"add+rebuild+update: SQLite / libtunex, worst run" + at, worst, 8.0, false});
    list.push_back({"refresh 1%, with its update: libtunex / SQLite" + at,
                    ratio(seconds(t, kRefresh), seconds(q, kRefresh)), 1.0, true});
    list.push_back({"delete 1%, with its update: libtunex / SQLite" + at,
                    ratio(seconds(t, kDelete), seconds(q, kDelete)), 1.0, true});
    list.push_back({"browse: SQLite / libtunex" + at,
                    ratio(seconds(q, kBrowse), seconds(t, kBrowse)), 3.0, false});
    list.push_back({"open+close, fresh process: libtunex / SQLite" + at,
                    ratio(seconds(t, kOpen), seconds(q, kOpen)), 1.0, true});
    list.push_back({"open+close, fresh process: libtunex / raw read" + at,
                    ratio(seconds(t, kOpen), raw_seconds(s->raw, kOpen)), 1.0, true});
    list.push_back({"open+first lookup, fresh process: libtunex / SQLite" + at,
                    ratio(seconds(t, kFirstLookup), seconds(q, kFirstLookup)), 1.0, true});
    list.push_back({"first update: libtunex / raw write" + at,
                    ratio(seconds(t, kUpdate), raw_seconds(s->raw, kUpdate)), 1.5, true});
    for (const int phase : {kRefresh, kDelete, kBookmarkOne, kPlaylistEdit}) {
      const PhaseIo& io = t.io[phase];
      // Only the 1% deletion may count a whole index. For the other phases the bound stays at
      // twice the changed records even if the index was replaced.
      const auto bound = write_bound(io, phase == kDelete, t.file_bytes[0]);
      // The counters of a failed run are ignored, just as its seconds are.
      const auto written = t.ok ? known(io.written) : std::nullopt;
      const auto dirtied = t.ok ? known(io.dirtied) : std::nullopt;
      const std::string what = std::string(phase_name(phase)) +
                               (io.index_replaced == 1 ? " (index rewritten whole)" : "");
      list.push_back({what + ": bytes written / bound" + at, ratio(written, bound), 1.0, true});
      // The page cache gets twice the allowance of the write calls: with a bound of 7 MiB, up to
      // 14 MiB may be dirtied.
      list.push_back({what + ": page cache dirtied / 2 x bound" + at,
                      ratio(dirtied, bound ? std::optional(2 * *bound) : std::nullopt), 1.0, true});
    }
  }
  // Memory is checked at every size run, not only at the goal sizes.
  for (const SizeReport& s : sizes) {
    std::optional<double> memory;
    const RunResult& t = s.libtunex;
    if (t.ok && total_bytes(t) > 0) {
      // The peak is in KiB and the files in bytes, hence the factor: 524,288 KiB over 300 MiB of
      // files is about 1.71. The size test above keeps an empty total from being the divisor.
      memory = static_cast<double>(t.peak_kib) * 1024.0 / static_cast<double>(total_bytes(t));
    }
    list.push_back({"peak memory / size of the three files at " + std::to_string(s.tracks), memory,
                    2.0, true});
  }

  const SizeReport* million = find_size(sizes, 1000000);
  const SizeReport* ten_thousand = find_size(sizes, 10000);
  // These goals exist only when 1,000,000 tracks were run; otherwise they are absent from the list
  // and not shown as missed.
  if (million != nullptr) {
    for (const int phase : {kRefreshOne, kBookmarkOne, kPlaylistEdit}) {
      const auto m = seconds(million->libtunex, phase);
      list.push_back({std::string(phase_name(phase)) + ", with its update: ms at 1000000",
                      m ? std::optional(*m * 1e3) : std::nullopt, 10.0, true});
      // The absolute goal in milliseconds stands without the small size; only the comparison with
      // 10,000 tracks needs it.
      if (ten_thousand == nullptr) continue;
      list.push_back({std::string(phase_name(phase)) + ": at 1000000 / at 10000",
                      ratio(m, seconds(ten_thousand->libtunex, phase)), 2.0, true});
    }
    list.push_back(
        {"delete one, with its update: libtunex / raw write of the index from its "
         "first changed byte at 1000000",
         ratio(seconds(million->libtunex, kDeleteOne), raw_seconds(million->raw, kDeleteOne)), 1.2,
         true});
  }
  const SizeReport* hundred = find_size(sizes, 100000);
  if (million != nullptr && hundred != nullptr) {
    add_growth(list, *million, *hundred, 1.5);
    double wall = 0;
    for (const SizeReport& s : sizes) {
      // wall_seconds covers all runs of a size, so it is divided before summing: 90 s over 3 runs
      // adds 30 s. Larger sizes are left out and have a goal of their own.
      if (s.tracks <= 1000000) wall += s.wall_seconds / s.runs;
    }
    list.push_back({"seconds for one whole run up to 1000000", wall, 180.0, true});
  }
  const SizeReport* limit = find_size(sizes, 4000000);
  if (limit != nullptr && million != nullptr) {
    // Growth is measured from 1,000,000 tracks here, so each step up in size is judged against the
    // one before it.
    add_growth(list, *limit, *million, 2.0);
    list.push_back(
        {"seconds for one run at 4000000", limit->wall_seconds / limit->runs, 600.0, true});
  }
  return list;
}

// A value exactly on the limit passes in both directions; a missing one never does.
bool holds(const Target& t) {
  return t.measured && (t.at_most ? *t.measured <= t.limit : *t.measured >= t.limit);
}

// A count in MiB, or "-" when unknown.
void mib_cell(std::FILE* out, int64_t bytes, int width) {
  // The sign is tested before the cast, as -1 made unsigned would print as an enormous size.
  cell(out, bytes < 0 ? std::nullopt : std::optional(mib(static_cast<uint64_t>(bytes))), " %*.3f",
       width);
}

// Kept apart from cell so that counts print as whole integers and do not pass through a double.
void count_cell(std::FILE* out, int64_t count, int width) {
  if (count < 0) {
    std::fprintf(out, " %*s", width, "-");
  } else {
    std::fprintf(out, " %*lld", width, static_cast<long long>(count));
  }
}

// What each phase that writes handed the system and what it changed; a
// single operation's first run.
void print_io(std::FILE* out, const SizeReport& s) {
  std::fprintf(out,
               "i/o: libtunex's write calls and flushes (its file front), page cache dirtied, "
               "and the bytes that differ afterwards, the records holding them; SQLite's write "
               "calls and dirtied pages (/proc/self/io)\n");
  // The widths and the order of the columns are repeated by the calls in the loop below; a change
  // to one has to be made in both.
  std::fprintf(out, "%-20s %11s %7s %7s %11s %11s %9s %11s %11s %7s %11s %11s\n", "phase",
               "written MiB", "calls", "flushes", "dirtied MiB", "changed B", "records",
               "record MiB", "index tail", "index", "SQLite MiB", "dirtied MiB");
  for (const int phase :
       {kUpdate, kRefresh, kDelete, kRefreshOne, kDeleteOne, kBookmarkOne, kPlaylistEdit}) {
    const PhaseIo& t = s.libtunex.io[phase];
    const PhaseIo& q = s.sqlite.io[phase];
    std::fprintf(out, "%-20s", phase_name(phase));
    mib_cell(out, t.written, 11);
    count_cell(out, t.write_calls, 7);
    count_cell(out, t.flushes, 7);
    mib_cell(out, t.dirtied, 11);
    count_cell(out, t.changed_bytes, 11);
    count_cell(out, t.changed_records, 9);
    mib_cell(out, t.changed_record_bytes, 11);
    mib_cell(out, t.index_tail, 11);
    // Any value other than 0 and 1 means that it is not known what happened to the index, and
    // shows as a dash.
    std::fprintf(out, " %7s",
                 t.index_replaced == 1   ? "new"
                 : t.index_replaced == 0 ? "inplace"
                                         : "-");
    mib_cell(out, q.written, 11);
    mib_cell(out, q.dirtied, 11);
    std::fprintf(out, "\n");
  }
}

// Counts are written as they are, so an unknown one appears as its negative marker and not as
// null, unlike the times.
void json_io(std::FILE* out, const PhaseIo& io) {
  std::fprintf(out,
               "{\"written\": %lld, \"write_calls\": %lld, \"flushes\": %lld, \"dirtied\": %lld, "
               "\"changed_bytes\": %lld, \"changed_records\": %lld, \"changed_record_bytes\": "
               "%lld, \"index_record_bytes\": %lld, \"index_tail\": %lld, "
               "\"index_replaced\": %d}",
               static_cast<long long>(io.written), static_cast<long long>(io.write_calls),
               static_cast<long long>(io.flushes), static_cast<long long>(io.dirtied),
               static_cast<long long>(io.changed_bytes), static_cast<long long>(io.changed_records),
               static_cast<long long>(io.changed_record_bytes),
               static_cast<long long>(io.index_record_bytes), static_cast<long long>(io.index_tail),
               io.index_replaced);
}

}  // namespace

Machine describe_machine() {
  Machine machine;
  machine.cpus = static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN));
  // A Linux file; where it cannot be opened the loop ends at once and the processor's name keeps
  // its initial value.
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test.
    if (line.rfind("model name", 0) == 0) {
      machine.cpu = line.substr(line.find(':') + 2);
      // The file repeats this line for each processor; the first one is enough.
      break;
    }
  }
  // The format below yields 20 characters for a four-digit year, and the terminating zero still
  // fits easily.
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  machine.date = date;
  // The version of the library loaded at run time, which can differ from that of the header
  // compiled against.
  machine.sqlite = sqlite3_libversion();
  return machine;
}

void print_table(std::FILE* out, const Machine& machine, const std::vector<SizeReport>& sizes) {
  std::fprintf(out, "tunex-bench, %s; %u CPUs, %s; SQLite %s\n", machine.date.c_str(), machine.cpus,
               machine.cpu.c_str(), machine.sqlite.c_str());
  std::fprintf(out,
               "us/track: phase time over all tracks of the catalogue. refresh: 1%% of the tracks "
               "added again, one rebuild, one update. delete: another 1%% deleted one by one, "
               "one update. The single operations (refresh one to playlist edit) each with its "
               "update: the median seconds of %d, each on another track. open+first lookup: in a "
               "fresh process, the open, a track's id four levels deep and a page of its folder. "
               "raw: the files written as the library writes them; for delete one, the index "
               "from its first changed byte.\n",
               kSingleOps);
  for (const SizeReport& s : sizes) {
    // The temporary string behind c_str() lives until the end of the full expression, so the
    // pointer is still valid while fprintf runs.
    std::fprintf(out, "\n%u tracks, %u albums, %u artists, %u genres%s\n", s.tracks, s.albums,
                 s.artists, s.genres,
                 s.runs > 1 ? (", medians of " + std::to_string(s.runs) + " runs").c_str() : "");
    // A failed engine gets its reason here, and the table is still printed with dashes in its time
    // columns.
    for (const RunResult* r : {&s.libtunex, &s.sqlite, &s.raw}) {
      if (!r->ok) std::fprintf(out, "  FAILED: %s\n", r->error);
    }
    std::fprintf(out, "%-20s %11s %10s %11s %10s %9s %12s %10s\n", "phase", "libtunex s",
                 "us/track", "SQLite s", "us/track", "raw s", "tunex/SQLite", "tunex/raw");
    for (const int row : kRowOrder) {
      const auto t = seconds(s.libtunex, row);
      const auto q = seconds(s.sqlite, row);
      const auto w = raw_seconds(s.raw, row);
      std::fprintf(out, "%-20s ", row_name(row));
      cell(out, t, "%*.5f", 11);
      cell(out, per_track_of(t, row, s.tracks), " %*.2f", 10);
      cell(out, q, " %*.5f", 11);
      cell(out, per_track_of(q, row, s.tracks), " %*.2f", 10);
      cell(out, w, " %*.5f", 9);
      // Always libtunex on top here, so below 1 means that libtunex was faster; several goals
      // further down print the inverse.
      cell(out, ratio(t, q), " %*.2f", 12);
      cell(out, ratio(t, w), " %*.2f", 10);
      std::fprintf(out, "\n");
    }
    std::fprintf(out, "files: %s %.2f MiB, %s %.2f MiB, %s %.2f MiB; SQLite %.2f MiB\n",
                 kTableFileNames[0], mib(s.libtunex.file_bytes[0]), kTableFileNames[1],
                 mib(s.libtunex.file_bytes[1]), kTableFileNames[2], mib(s.libtunex.file_bytes[2]),
                 mib(s.sqlite.file_bytes[0]));
    const uint64_t files = total_bytes(s.libtunex);
    // A failed run may have no files, and the ratio is then shown as 0 to avoid dividing by zero.
    std::fprintf(out, "peak memory: libtunex %.1f MiB (%.2f x its files), SQLite %.1f MiB\n",
                 s.libtunex.peak_kib / 1024.0,
                 files > 0 ? s.libtunex.peak_kib * 1024.0 / static_cast<double>(files) : 0.0,
                 s.sqlite.peak_kib / 1024.0);
    std::fprintf(out, "huge pages after the open: libtunex %.1f MiB, raw read %.1f MiB (%s)\n",
                 s.libtunex.huge_kib / 1024.0, s.raw.huge_kib / 1024.0,
                 s.libtunex.huge_kib > 0 ? "libtunex read its files"
                                         : "libtunex reads its lists on first use");
    std::fprintf(out, "wall time of a run of the three engines: %.1f s\n", s.wall_seconds / s.runs);
    // Both engines browse the same catalogue, so unequal counts mean that their browse times do
    // not cover the same work.
    std::fprintf(out, "items browsed: libtunex %llu, SQLite %llu%s\n",
                 static_cast<unsigned long long>(s.libtunex.browsed),
                 static_cast<unsigned long long>(s.sqlite.browsed),
                 s.libtunex.browsed == s.sqlite.browsed ? "" : "  (DIFFER)");
    print_io(out, s);
  }
  const std::vector<Target> goals = targets(sizes);
  // Every size adds at least its memory goal, so the list is empty only when no size was run.
  if (goals.empty()) return;
  std::fprintf(out, "\ntargets\n");
  for (const Target& t : goals) {
    std::fprintf(out, "  %-56s ", t.goal.c_str());
    cell(out, t.measured, "%*.2f", 8);
    std::fprintf(out, "  (%s %.1f)  %s\n", t.at_most ? "at most" : "at least", t.limit,
                 holds(t) ? "holds" : "MISSED");
  }
}

// Written piece by piece to the stream, with each separator put before an item unless it is the
// first, so no trailing comma can arise. Text that may hold quotes goes through json_string.
void print_json(std::FILE* out, const Machine& machine, const std::vector<SizeReport>& sizes) {
  std::fprintf(out,
               "{\n  \"machine\": {\"cpus\": %u, \"cpu\": %s, \"date\": %s, \"sqlite\": %s},\n",
               machine.cpus, json_string(machine.cpu).c_str(), json_string(machine.date).c_str(),
               json_string(machine.sqlite).c_str());
  std::fprintf(out, "  \"sizes\": [");
  for (size_t i = 0; i < sizes.size(); ++i) {
    const SizeReport& s = sizes[i];
    std::fprintf(out, "%s\n    {\"tracks\": %u, \"albums\": %u, \"artists\": %u, \"genres\": %u,\n",
                 i ? "," : "", s.tracks, s.albums, s.artists, s.genres);
    // The error texts are written for every engine, whether it failed or not.
    std::fprintf(out, "     \"errors\": {\"libtunex\": %s, \"sqlite\": %s, \"raw\": %s},\n",
                 json_string(s.libtunex.error).c_str(), json_string(s.sqlite.error).c_str(),
                 json_string(s.raw.error).c_str());
    std::fprintf(out, "     \"files\": {");
    for (int f = 0; f < 3; ++f) {
      std::fprintf(out, "%s\"%s\": %llu", f ? ", " : "", kTableFileNames[f],
                   static_cast<unsigned long long>(s.libtunex.file_bytes[f]));
    }
    std::fprintf(out, ", \"sqlite\": %llu},\n",
                 static_cast<unsigned long long>(s.sqlite.file_bytes[0]));
    std::fprintf(out, "     \"peak_kib\": {\"libtunex\": %llu, \"sqlite\": %llu},\n",
                 static_cast<unsigned long long>(s.libtunex.peak_kib),
                 static_cast<unsigned long long>(s.sqlite.peak_kib));
    std::fprintf(out, "     \"huge_kib\": {\"libtunex\": %llu, \"raw\": %llu},\n",
                 static_cast<unsigned long long>(s.libtunex.huge_kib),
                 static_cast<unsigned long long>(s.raw.huge_kib));
    std::fprintf(out, "     \"runs\": %d,\n", s.runs);
    std::fprintf(out, "     \"wall_seconds\": %.6g,\n", s.wall_seconds / s.runs);
    std::fprintf(out, "     \"browsed\": {\"libtunex\": %llu, \"sqlite\": %llu},\n",
                 static_cast<unsigned long long>(s.libtunex.browsed),
                 static_cast<unsigned long long>(s.sqlite.browsed));
    std::fprintf(out, "     \"phases\": {");
    for (int k = 0; k < kRowCount; ++k) {
      const int row = kRowOrder[k];
      const auto t = seconds(s.libtunex, row);
      // The comma depends on the position k and not on the row, since the row numbers do not
      // follow the printing order.
      std::fprintf(out, "%s\n       \"%s\": {\"libtunex\": ", k ? "," : "", row_name(row));
      json_number(out, t);
      std::fprintf(out, ", \"libtunex_us_per_track\": ");
      json_number(out, per_track_of(t, row, s.tracks));
      std::fprintf(out, ", \"sqlite\": ");
      json_number(out, seconds(s.sqlite, row));
      std::fprintf(out, ", \"raw\": ");
      json_number(out, raw_seconds(s.raw, row));
      // The sum row has no I/O record, and indexing with it would run past the phases.
      if (row < kPhaseCount) {
        std::fprintf(out, ",\n        \"io\": {\"libtunex\": ");
        json_io(out, s.libtunex.io[row]);
        std::fprintf(out, ", \"sqlite\": ");
        json_io(out, s.sqlite.io[row]);
        std::fprintf(out, "}");
      }
      std::fprintf(out, "}");
    }
    // Closes the phases and then the entry of this size.
    std::fprintf(out, "}}");
  }
  std::fprintf(out, "\n  ],\n  \"targets\": [");
  const std::vector<Target> goals = targets(sizes);
  for (size_t i = 0; i < goals.size(); ++i) {
    const Target& t = goals[i];
    std::fprintf(out, "%s\n    {\"goal\": %s, \"measured\": ", i ? "," : "",
                 json_string(t.goal).c_str());
    json_number(out, t.measured);
    // The key itself carries the direction of the limit, so a reader of the JSON can recompute the
    // verdict; a null measurement comes with "holds" false.
    std::fprintf(out, ", \"%s\": %.6g, \"holds\": %s}", t.at_most ? "at_most" : "at_least", t.limit,
                 holds(t) ? "true" : "false");
  }
  std::fprintf(out, "\n  ]\n}\n");
}

}  // namespace tunex::bench
