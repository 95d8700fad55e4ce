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

// An empty `dir` asks for a temporary folder.
struct Options {
  std::vector<uint32_t> sizes{1000, 10000, 100000};
  int runs = 1;
  std::string dir;
  bool json = false;
};

constexpr const char* kUsage =
    "usage: tunex-bench [--sizes N,N,...] [--million] [--runs N] [--dir FOLDER] [--json]\n"
    "  --sizes    catalogue sizes in tracks (default 1000,10000,100000)\n"
    "  --million  also 1000000 tracks (a minute, most of it SQLite's)\n"
    "  --runs     runs of every engine on each size, of which the medians count (default 1)\n"
    "  --dir      work folder (default a new folder under /tmp, removed afterwards)\n"
    "  --json     print the results as JSON instead of a table\n";

bool parse_sizes(const char* text, std::vector<uint32_t>* sizes) {
  // A list replaces the sizes gathered so far, defaults included, so --million adds to it only
  // when it comes after --sizes.
  sizes->clear();
  const char* at = text;
  while (*at != 0) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(at, &end, 10);
    // Refuses text without digits, zero and sizes above ten million. On overflow strtoul returns
    // its largest value, which fails the upper bound too.
    if (end == at || n == 0 || n > 10000000) return false;
    sizes->push_back(static_cast<uint32_t>(n));
    // Steps over a comma or stays on the character that ended the number. Anything but a comma or
    // the end is then refused, so "10x" fails while "1000," passes.
    at = *end == ',' ? end + 1 : end;
    if (*end != ',' && *end != 0) return false;
  }
  return !sizes->empty();
}

bool parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that lacks its value matches no branch and ends in the refusal at the bottom, as
    // an unknown one does.
    if (arg == "--sizes" && i + 1 < argc) {
      if (!parse_sizes(argv[++i], &options->sizes)) return false;
    } else if (arg == "--million") {
      options->sizes.push_back(1000000);
    } else if (arg == "--runs" && i + 1 < argc) {
      options->runs = std::atoi(argv[++i]);
      // atoi gives 0 for text that is no number, which this range check turns away.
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

// The fresh process of one open: prints its seconds and huge-page KiB.
int open_once(const std::string& engine, const std::string& folder) {
  const OpenResult result = engine == "libtunex" ? open_libtunex(folder)
                            : engine == "sqlite" ? open_sqlite(folder)
                                                 : open_raw(folder);
  // A failed open prints nothing, so the parent finds no figures to read.
  if (result.seconds < 0) return 1;
  // time_opens reads this line back with sscanf; the two formats must change together.
  std::printf("%.9f %llu\n", result.seconds, static_cast<unsigned long long>(result.huge_kib));
  return 0;
}

// The rounds that count. An odd number gives the median a true middle: index 3 of the 7 sorted
// times.
constexpr int kOpenRuns = 7;

// Times the open of the three engines, each in fresh processes, taking turns
// in an order that changes every round, so that a busy moment of the machine
// (such as the system making huge pages free) falls on all three alike; one
// round first is not counted. Each engine gets the median of its runs.
void time_opens(const std::string& folder, SizeReport* report) {
  struct Engine {
    const char* name;
    std::string folder;
    RunResult* result;
    std::vector<double> seconds;
  };
  Engine engines[] = {{"libtunex", folder + "/libtunex", &report->libtunex, {}},
                      {"sqlite", folder + "/sqlite", &report->sqlite, {}},
                      {"raw", folder + "/libtunex", &report->raw, {}}};
  for (int round = 0; round <= kOpenRuns; ++round) {
    for (int turn = 0; turn < 3; ++turn) {
      // Round 0 starts with libtunex, round 1 with sqlite, round 2 with raw, and so on in a
      // circle.
      Engine& e = engines[(round + turn) % 3];
      // Skips an engine that failed in its main runs or in an earlier round.
      if (!e.result->ok) continue;
      std::string output;
      double seconds = 0;
      unsigned long long huge_kib = 0;
      // These arguments select the branch at the top of main that performs a single open.
      if (!run_fresh({"--open-once", e.name, e.folder}, &output) ||
          std::sscanf(output.c_str(), "%lf %llu", &seconds, &huge_kib) != 2) {
        e.result->ok = false;
        std::snprintf(e.result->error, sizeof(e.result->error),
                      "the open in a fresh process failed");
        continue;
      }
      // Overwritten every round, so the last successful open decides this figure; it is no median.
      e.result->huge_kib = huge_kib;
      if (round > 0) e.seconds.push_back(seconds);
    }
  }
  for (Engine& e : engines) {
    // No counted time was taken, so the phase keeps the value it had.
    if (e.seconds.empty()) continue;
    std::sort(e.seconds.begin(), e.seconds.end());
    e.result->seconds[kOpen] = e.seconds[e.seconds.size() / 2];
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before parse, which would refuse this argument and print the usage.
  if (argc == 4 && std::strcmp(argv[1], "--open-once") == 0) return open_once(argv[2], argv[3]);
  Options options;
  if (!parse(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  namespace fs = std::filesystem;
  // Noted before the folder is filled in, as afterwards the two cases look alike. Only a folder
  // made here is removed.
  const bool own_dir = options.dir.empty();
  if (own_dir) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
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
    // Taken before the catalogue is built, so the wall time includes making it up.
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
    // Progress goes to stderr, leaving stdout to the table or JSON alone.
    std::fprintf(stderr, "tunex-bench: %u tracks...\n", tracks);
    std::vector<RunResult> libtunex, sqlite, raw;
    for (int run = 0; run < options.runs; ++run) {
      libtunex.push_back(
          run_isolated([&] { return run_libtunex(catalogue, folder + "/libtunex"); }));
      sqlite.push_back(run_isolated([&] { return run_sqlite(catalogue, folder + "/sqlite"); }));
      // The raw run writes files of the sizes the libtunex run just before reported, so it has to
      // follow that run.
      raw.push_back(
          run_isolated([&] { return run_raw_io(libtunex.back().file_bytes, folder + "/raw"); }));
    }
    report.libtunex = median_of(libtunex);
    report.sqlite = median_of(sqlite);
    report.raw = median_of(raw);
    // Needs the medians already in the report, since it adds the open times to them, and the files
    // the runs left, so it precedes the removal below.
    time_opens(folder, &report);
    report.wall_seconds = now_seconds() - start;
    // Read only now because time_opens can still mark an engine as failed.
    ok = ok && report.libtunex.ok && report.sqlite.ok && report.raw.ok;
    reports.push_back(report);
    // Clearing each size at once keeps the files of several catalogues from piling up on the disk.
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
  // One failed engine at any size makes the exit status 1, though the results are still printed.
  return ok ? 0 : 1;
}
