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
constexpr int kRowCount = kPhaseCount + 1;
constexpr int kRowOrder[kRowCount] = {kAdd,  kRebuild, kUpdate,  kBuildRow,
                                      kOpen, kBrowse,  kRefresh, kDelete};

const char* row_name(int row) {
  return row == kBuildRow ? "add+rebuild+update" : phase_name(row);
}

// Seconds of a row, none when the engine has no such phase or failed.
std::optional<double> seconds(const RunResult& r, int row) {
  if (!r.ok) return std::nullopt;
  if (row == kBuildRow) {
    double sum = 0;
    bool any = false;
    for (const int phase : {kAdd, kRebuild, kUpdate}) {
      if (r.seconds[phase] >= 0) sum += r.seconds[phase];
      any = any || r.seconds[phase] >= 0;
    }
    if (any) return sum;
    return std::nullopt;
  }
  if (r.seconds[row] < 0) return std::nullopt;
  return r.seconds[row];
}

// The raw bound of a row: writing for the write-backs, reading for the open.
std::optional<double> raw_seconds(const RunResult& raw, int row) {
  if (row == kUpdate || row == kBuildRow) return seconds(raw, kUpdate);
  if (row == kOpen) return seconds(raw, kOpen);
  return std::nullopt;
}

std::optional<double> ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b <= 0) return std::nullopt;
  return *a / *b;
}

uint64_t total_bytes(const RunResult& r) {
  return r.file_bytes[0] + r.file_bytes[1] + r.file_bytes[2];
}

double mib(uint64_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void cell(std::FILE* out, std::optional<double> value, const char* format, int width) {
  if (value) {
    std::fprintf(out, format, width, *value);
  } else {
    std::fprintf(out, "%*s", width, "-");
  }
}

void json_number(std::FILE* out, std::optional<double> value) {
  if (value) {
    std::fprintf(out, "%.6g", *value);
  } else {
    std::fprintf(out, "null");
  }
}

std::string json_string(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) quoted += c;
  }
  return quoted + "\"";
}

const SizeReport* find_size(const std::vector<SizeReport>& sizes, uint32_t tracks) {
  for (const SizeReport& s : sizes) {
    if (s.tracks == tracks) return &s;
  }
  return nullptr;
}

double per_track(double seconds, uint32_t tracks) {
  return seconds * 1e6 / tracks;
}

// One verdict on a goal: the measured value against its limit.
struct Target {
  std::string goal;
  std::optional<double> measured;
  double limit;
  bool at_most;
};

// The goals, as ratios measured in the same run: at 100,000 tracks (or the
// largest size run), and the growth from 100,000 to 1,000,000 when both ran.
std::vector<Target> targets(const std::vector<SizeReport>& sizes) {
  std::vector<Target> list;
  const SizeReport* base = find_size(sizes, 100000);
  if (base == nullptr && !sizes.empty()) base = &sizes.back();
  if (base == nullptr) return list;
  const std::string at = " at " + std::to_string(base->tracks);
  const RunResult& t = base->libtunex;
  const RunResult& q = base->sqlite;
  list.push_back({"add+rebuild+update: SQLite / libtunex" + at,
                  ratio(seconds(q, kBuildRow), seconds(t, kBuildRow)), 10.0, false});
  list.push_back({"refresh 1%, with its update: libtunex / SQLite" + at,
                  ratio(seconds(t, kRefresh), seconds(q, kRefresh)), 1.0, true});
  list.push_back({"delete 1%, with its update: libtunex / SQLite" + at,
                  ratio(seconds(t, kDelete), seconds(q, kDelete)), 1.0, true});
  list.push_back({"browse: SQLite / libtunex" + at, ratio(seconds(q, kBrowse), seconds(t, kBrowse)),
                  3.0, false});
  list.push_back({"open+close, fresh process: libtunex / SQLite" + at,
                  ratio(seconds(t, kOpen), seconds(q, kOpen)), 1.0, true});
  list.push_back({"open+close, fresh process: libtunex / raw read" + at,
                  ratio(seconds(t, kOpen), raw_seconds(base->raw, kOpen)), 1.0, true});
  list.push_back({"first update: libtunex / raw write" + at,
                  ratio(seconds(t, kUpdate), raw_seconds(base->raw, kUpdate)), 1.5, true});
  std::optional<double> memory;
  if (t.ok && total_bytes(t) > 0) {
    memory = static_cast<double>(t.peak_kib) * 1024.0 / static_cast<double>(total_bytes(t));
  }
  list.push_back({"peak memory / size of the three files" + at, memory, 2.0, true});

  const SizeReport* million = find_size(sizes, 1000000);
  const SizeReport* hundred = find_size(sizes, 100000);
  if (million == nullptr || hundred == nullptr) return list;
  for (int phase = 0; phase < kPhaseCount; ++phase) {
    const auto a = seconds(million->libtunex, phase);
    const auto b = seconds(hundred->libtunex, phase);
    std::optional<double> growth;
    if (a && b && *b > 0) growth = per_track(*a, million->tracks) / per_track(*b, hundred->tracks);
    list.push_back(
        {std::string(phase_name(phase)) + ": us/track at 1000000 / at 100000", growth, 1.5, true});
  }
  double wall = 0;
  for (const SizeReport& s : sizes) wall += s.wall_seconds / s.runs;
  list.push_back({"seconds for one whole run, 1000000 included", wall, 180.0, true});
  return list;
}

bool holds(const Target& t) {
  return t.measured && (t.at_most ? *t.measured <= t.limit : *t.measured >= t.limit);
}

}  // namespace

Machine describe_machine() {
  Machine machine;
  machine.cpus = static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN));
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      machine.cpu = line.substr(line.find(':') + 2);
      break;
    }
  }
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  machine.date = date;
  machine.sqlite = sqlite3_libversion();
  return machine;
}

void print_table(std::FILE* out, const Machine& machine, const std::vector<SizeReport>& sizes) {
  std::fprintf(out, "tunex-bench, %s; %u CPUs, %s; SQLite %s\n", machine.date.c_str(), machine.cpus,
               machine.cpu.c_str(), machine.sqlite.c_str());
  std::fprintf(out,
               "us/track: phase time over all tracks of the catalogue. refresh: 1%% of the tracks "
               "added again, one rebuild, one update. delete: another 1%% deleted one by one, "
               "one update.\n");
  for (const SizeReport& s : sizes) {
    std::fprintf(out, "\n%u tracks, %u albums, %u artists, %u genres%s\n", s.tracks, s.albums,
                 s.artists, s.genres,
                 s.runs > 1 ? (", medians of " + std::to_string(s.runs) + " runs").c_str() : "");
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
      cell(out, t, "%*.4f", 11);
      cell(out, t ? std::optional(per_track(*t, s.tracks)) : std::nullopt, " %*.2f", 10);
      cell(out, q, " %*.4f", 11);
      cell(out, q ? std::optional(per_track(*q, s.tracks)) : std::nullopt, " %*.2f", 10);
      cell(out, w, " %*.4f", 9);
      cell(out, ratio(t, q), " %*.2f", 12);
      cell(out, ratio(t, w), " %*.2f", 10);
      std::fprintf(out, "\n");
    }
    std::fprintf(out, "files: %s %.2f MiB, %s %.2f MiB, %s %.2f MiB; SQLite %.2f MiB\n",
                 kTableFileNames[0], mib(s.libtunex.file_bytes[0]), kTableFileNames[1],
                 mib(s.libtunex.file_bytes[1]), kTableFileNames[2], mib(s.libtunex.file_bytes[2]),
                 mib(s.sqlite.file_bytes[0]));
    const uint64_t files = total_bytes(s.libtunex);
    std::fprintf(out, "peak memory: libtunex %.1f MiB (%.2f x its files), SQLite %.1f MiB\n",
                 s.libtunex.peak_kib / 1024.0,
                 files > 0 ? s.libtunex.peak_kib * 1024.0 / static_cast<double>(files) : 0.0,
                 s.sqlite.peak_kib / 1024.0);
    std::fprintf(out, "huge pages after the open: libtunex %.1f MiB, raw read %.1f MiB (%s)\n",
                 s.libtunex.huge_kib / 1024.0, s.raw.huge_kib / 1024.0,
                 s.libtunex.huge_kib > 0 ? "libtunex read its files"
                                         : "libtunex reads its lists on first use");
    std::fprintf(out, "wall time of a run of the three engines: %.1f s\n", s.wall_seconds / s.runs);
    std::fprintf(out, "items browsed: libtunex %llu, SQLite %llu%s\n",
                 static_cast<unsigned long long>(s.libtunex.browsed),
                 static_cast<unsigned long long>(s.sqlite.browsed),
                 s.libtunex.browsed == s.sqlite.browsed ? "" : "  (DIFFER)");
  }
  const std::vector<Target> goals = targets(sizes);
  if (goals.empty()) return;
  std::fprintf(out, "\ntargets\n");
  for (const Target& t : goals) {
    std::fprintf(out, "  %-56s ", t.goal.c_str());
    cell(out, t.measured, "%*.2f", 8);
    std::fprintf(out, "  (%s %.1f)  %s\n", t.at_most ? "at most" : "at least", t.limit,
                 holds(t) ? "holds" : "MISSED");
  }
}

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
      std::fprintf(out, "%s\n       \"%s\": {\"libtunex\": ", k ? "," : "", row_name(row));
      json_number(out, t);
      std::fprintf(out, ", \"libtunex_us_per_track\": ");
      json_number(out, t ? std::optional(per_track(*t, s.tracks)) : std::nullopt);
      std::fprintf(out, ", \"sqlite\": ");
      json_number(out, seconds(s.sqlite, row));
      std::fprintf(out, ", \"raw\": ");
      json_number(out, raw_seconds(s.raw, row));
      std::fprintf(out, "}");
    }
    std::fprintf(out, "}}");
  }
  std::fprintf(out, "\n  ],\n  \"targets\": [");
  const std::vector<Target> goals = targets(sizes);
  for (size_t i = 0; i < goals.size(); ++i) {
    const Target& t = goals[i];
    std::fprintf(out, "%s\n    {\"goal\": %s, \"measured\": ", i ? "," : "",
                 json_string(t.goal).c_str());
    json_number(out, t.measured);
    std::fprintf(out, ", \"%s\": %.6g, \"holds\": %s}", t.at_most ? "at_most" : "at_least", t.limit,
                 holds(t) ? "true" : "false");
  }
  std::fprintf(out, "\n  ]\n}\n");
}

}  // namespace tunex::bench
