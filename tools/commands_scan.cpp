// scan and sample: filling a catalogue from a music folder.
#include <cstdio>
#include <memory>
#include <string>

#include "cli.h"
#include "sample.h"
#include "scan.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

// An empty db means that no DB_FOLDER was given.
struct ScanArgs {
  std::string music;
  std::string db;
};

// Without DB_FOLDER the catalogue goes inside the music folder: /mnt/card gives
// /mnt/card/QXSYSTEM/MUSIC.
int run_scan(const ScanArgs& args) {
  const fs::path music = args.music;
  scan_music(music, args.db.empty() ? music / "QXSYSTEM" / "MUSIC" : fs::path(args.db));
  return 0;
}

struct SampleArgs {
  std::string dir;
  bool force = false;
};

// Files that were already there are named on stderr, one warning each, so stdout carries just the
// line of counts. Kept files do not change the exit status.
int run_sample(const SampleArgs& args) {
  const SampleCounts counts = write_sample_tree(args.dir, args.force);
  for (const fs::path& file : counts.kept) {
    std::fprintf(stderr, "tunex: warning: %s is there already; kept as it is\n", file.c_str());
  }
  std::printf("%s: %zu folders, %zu tracks, %zu images\n", args.dir.c_str(), counts.folders,
              counts.tracks, counts.images);
  return 0;
}

}  // namespace

// As with the other command groups, parsing just stores the action, and the shared arguments stay
// alive inside it.
void add_scan_commands(CLI::App& app, Cli& cli) {
  auto scan = std::make_shared<ScanArgs>();
  CLI::App* scan_app = app.add_subcommand(
      "scan",
      "Register every folder, audio file and image of MUSIC_DIR; a rescan adds what is new, "
      "refreshes what changed (by size and modification time) and deletes what is gone");
  // The music folder has to exist when the command line is parsed, whereas DB_FOLDER has no such
  // check because it may still have to be made.
  scan_app->add_option("MUSIC_DIR", scan->music, "Music folder")
      ->required()
      ->check(CLI::ExistingDirectory);
  scan_app->add_option("DB_FOLDER", scan->db,
                       "Catalogue folder, made when missing (default MUSIC_DIR/QXSYSTEM/MUSIC)");
  scan_app->callback([&cli, scan] { cli.action = [scan] { return run_scan(*scan); }; });

  auto sample = std::make_shared<SampleArgs>();
  CLI::App* sample_app = app.add_subcommand(
      "sample", "Write a small tagged music tree to try the tool on, into an empty or new folder");
  sample_app->add_option("DIR", sample->dir, "Folder to write it into")->required();
  // The flag is handed on to write_sample_tree, which receives it together with the folder.
  sample_app->add_flag("--force", sample->force,
                       "Write into a folder that holds files too, keeping every file there");
  sample_app->callback([&cli, sample] { cli.action = [sample] { return run_sample(*sample); }; });
}

}  // namespace tunex::tool
