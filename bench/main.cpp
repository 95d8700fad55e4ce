// tunex-bench: times libtunex on made-up catalogues of growing size against
// SQLite doing the same work and against the bare file I/O of its files.
//
//   tunex-bench [--sizes 1000,10000,100000] [--million] [--runs N] [--dir FOLDER] [--json]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue.h"
#include "engines.h"
#include "process.h"
#include "report.h"

namespace {

using namespace tunex::bench;

// What the command line can set. An empty dir means none was given: main then makes a temporary
// folder and removes it at the end.
struct Options {
  std::vector<uint32_t> sizes{1000, 10000, 100000};
  int runs = 1;
  std::string dir;
  bool json = false;
};

constexpr const char* kUsage =
    "usage: tunex-bench [--sizes N,N,...] [--million] [--runs N] [--dir FOLDER] [--json]\n"
    "  --sizes    catalogue sizes in tracks, 200 or more (default 1000,10000,100000)\n"
    "  --million  also 1000000 tracks (a minute, most of it SQLite's)\n"
    "  --runs     runs of every engine on each size, of which the medians count (default 1)\n"
    "  --dir      work folder (default a new folder under /tmp, removed afterwards)\n"
    "  --json     print the results as JSON instead of a table\n";

// Fills `sizes` from numbers split by commas, replacing what was there, defaults included.
// "1000,5000" gives {1000, 5000}; an empty text, "1000x" or "1000,,5000" is refused, the last
// because strtoul finds no digits at the second comma and leaves `end` at `at`. One trailing comma
// passes. On failure the list may be partly filled.
bool parse_sizes(const char* text, std::vector<uint32_t>* sizes) {
  sizes->clear();
  const char* at = text;
  while (*at != 0) {
    char* end = nullptr;
    // A number too large for strtoul comes back as its maximum, and a negative one wraps round to
    // a huge value, so the upper bound refuses both.
    const unsigned long n = std::strtoul(at, &end, 10);
    // The single operations want 200 tracks; the detail file's i32 length
    // ends the format near 4.5 million.
    if (end == at || n < 200 || n > 10000000) return false;
    sizes->push_back(static_cast<uint32_t>(n));
    at = *end == ',' ? end + 1 : end;
    if (*end != ',' && *end != 0) return false;
  }
  return !sizes->empty();
}

// An option that needs a value but stands last matches no branch and ends in the refusal, as an
// unknown one does. Order counts: --million appends to the list as it stands, while --sizes clears
// it first, so --million has to come after --sizes to be kept.
bool parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sizes" && i + 1 < argc) {
      if (!parse_sizes(argv[++i], &options->sizes)) return false;
    } else if (arg == "--million") {
      options->sizes.push_back(1000000);
    } else if (arg == "--runs" && i + 1 < argc) {
      // atoi gives 0 for text that is no number, which the range check then refuses.
      options->runs = std::atoi(argv[++i]);
      if (options->runs < 1 || options->runs > 99) return false;
    } else if (arg == "--dir" && i + 1 < argc) {
      options->dir = argv[++i];
    } else if (arg == "--json") {
      options->json = true;
    } else {
      return false;
    }
  }
  return true;
}

// A path as one argument: four hex digits per UTF-16 unit.
std::string hex_of(const std::u16string& text) {
  std::string hex;
  char digits[5];
  for (const char16_t unit : text) {
    std::snprintf(digits, sizeof(digits), "%04x", static_cast<unsigned>(unit));
    hex += digits;
  }
  return hex;
}

std::u16string text_of(const std::string& hex) {
  std::u16string text;
  // Takes whole groups of four digits; a shorter rest is dropped.
  for (size_t at = 0; at + 4 <= hex.size(); at += 4) {
    text += static_cast<char16_t>(std::strtoul(hex.substr(at, 4).c_str(), nullptr, 16));
  }
  return text;
}

// The fresh process of one open or first lookup: prints its seconds and
// huge-page KiB.
int fresh_once(int argc, char** argv) {
  const std::string mode = argv[1], engine = argv[2], folder = argv[3];
  OpenResult result{-1, 0};
  if (mode == "--open-once" && argc == 4) {
    result = engine == "libtunex" ? open_libtunex(folder)
             : engine == "sqlite" ? open_sqlite(folder)
                                  : open_raw(folder);
  } else if (mode == "--first-lookup" && argc == 6) {
    const std::u16string track_folder = text_of(argv[4]), name = text_of(argv[5]);
    result = engine == "libtunex" ? first_lookup_libtunex(folder, track_folder, name)
             : engine == "sqlite" ? first_lookup_sqlite(folder, track_folder, name)
                                  : first_lookup_raw(folder, track_folder, name);
  } else {
    return 2;
  }
  if (result.seconds < 0) return 1;
  std::printf("%.9f %llu\n", result.seconds, static_cast<unsigned long long>(result.huge_kib));
  return 0;
}

// The counted rounds. An odd number gives the median a true middle: index 3 of the 7 sorted times.
constexpr int kFreshRuns = 7;

// Times `phase` of the three engines, each in fresh processes running this
// program with `mode` and `extra` arguments after the engine and its
// folder, taking turns in an order that changes every round, so that a busy
// moment of the machine (such as the system making huge pages free) falls
// on all three alike; one round first is not counted. Each engine gets the
// median of its runs.
void time_fresh(const std::string& folder, int phase, const std::string& mode,
                const std::vector<std::string>& extra, SizeReport* report) {
  struct Engine {
    const char* name;
    std::string folder;
    RunResult* result;
    std::vector<double> seconds;
  };
  // The raw read has no folder of its own here, since it reads the files that libtunex left.
  Engine engines[] = {{"libtunex", folder + "/libtunex", &report->libtunex, {}},
                      {"sqlite", folder + "/sqlite", &report->sqlite, {}},
                      {"raw", folder + "/libtunex", &report->raw, {}}};
  for (int round = 0; round <= kFreshRuns; ++round) {
    for (int turn = 0; turn < 3; ++turn) {
      // Round 0 goes libtunex, sqlite, raw; round 1 sqlite, raw, libtunex; round 2 starts with
      // raw.
      Engine& e = engines[(round + turn) % 3];
      // An engine that failed, in its main run or in an earlier round, is left out from then on,
      // so its first error text stays.
      if (!e.result->ok) continue;
      std::vector<std::string> args{mode, e.name, e.folder};
      args.insert(args.end(), extra.begin(), extra.end());
      std::string output;
      double seconds = 0;
      unsigned long long huge_kib = 0;
      if (!run_fresh(args, &output) ||
          std::sscanf(output.c_str(), "%lf %llu", &seconds, &huge_kib) != 2) {
        e.result->ok = false;
        std::snprintf(e.result->error, sizeof(e.result->error), "%s in a fresh process failed",
                      phase_name(phase));
        continue;
      }
      // Each round overwrites the last, so the value kept is that of the final round, not a
      // median.
      if (phase == kOpen) e.result->huge_kib = huge_kib;
      if (round > 0) e.seconds.push_back(seconds);
    }
  }
  for (Engine& e : engines) {
    // With no counted time the phase keeps the value it had.
    if (e.seconds.empty()) continue;
    std::sort(e.seconds.begin(), e.seconds.end());
    e.result->seconds[phase] = e.seconds[e.seconds.size() / 2];
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The fresh processes that time_fresh starts come in here, ahead of parse, which does not know
  // these modes.
  if (argc >= 4 &&
      (std::strcmp(argv[1], "--open-once") == 0 || std::strcmp(argv[1], "--first-lookup") == 0)) {
    return fresh_once(argc, argv);
  }
  Options options;
  if (!parse(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  namespace fs = std::filesystem;
  const bool own_dir = options.dir.empty();
  if (own_dir) {
    // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/tunex-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    options.dir = pattern;
  }

  std::vector<SizeReport> reports;
  bool ok = true;
  for (const uint32_t tracks : options.sizes) {
    const double start = now_seconds();
    const Catalogue catalogue(tracks);
    SizeReport report{};
    report.tracks = tracks;
    report.albums = catalogue.albums();
    report.artists = catalogue.artists();
    report.genres = catalogue.genres();
    report.runs = options.runs;
    const std::string folder = options.dir + "/" + std::to_string(tracks);
    std::error_code error;
    fs::create_directories(folder + "/libtunex", error);
    fs::create_directories(folder + "/sqlite", error);
    fs::create_directories(folder + "/raw", error);
    std::fprintf(stderr, "tunex-bench: %u tracks...\n", tracks);
    std::vector<RunResult> raw;
    // The raw run comes after libtunex in each round because it takes that round's result as its
    // input.
    for (int run = 0; run < options.runs; ++run) {
      report.libtunex_runs.push_back(
          run_isolated([&] { return run_libtunex(catalogue, folder + "/libtunex"); }));
      report.sqlite_runs.push_back(
          run_isolated([&] { return run_sqlite(catalogue, folder + "/sqlite"); }));
      raw.push_back(
          run_isolated([&] { return run_raw_io(report.libtunex_runs.back(), folder + "/raw"); }));
    }
    // The medians replace the whole results, so they come before time_fresh, which writes its
    // phases into them and reads the files that the last run left.
    report.libtunex = median_of(report.libtunex_runs);
    report.sqlite = median_of(report.sqlite_runs);
    report.raw = median_of(raw);
    time_fresh(folder, kOpen, "--open-once", {}, &report);
    std::u16string track_folder, track_name;
    catalogue.deep_track(&track_folder, &track_name);
    time_fresh(folder, kFirstLookup, "--first-lookup", {hex_of(track_folder), hex_of(track_name)},
               &report);
    report.wall_seconds = now_seconds() - start;
    // One failed engine at any size makes the exit status 1, but the remaining sizes still run and
    // everything is printed.
    ok = ok && report.libtunex.ok && report.sqlite.ok && report.raw.ok;
    reports.push_back(report);
    // Removing each size's folder before the next begins keeps only one size on the disk at a
    // time. A folder given with --dir is left in place.
    if (own_dir) fs::remove_all(folder, error);
  }
  if (own_dir) {
    std::error_code error;
    fs::remove_all(options.dir, error);
  }

  const Machine machine = describe_machine();
  if (options.json) {
    print_json(stdout, machine, reports);
  } else {
    print_table(stdout, machine, reports);
  }
  return ok ? 0 : 1;
}
