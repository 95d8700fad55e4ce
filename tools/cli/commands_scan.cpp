// scan and sample: filling a catalogue from a music folder.
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/cli.h"
#include "music/music_folder.h"
#include "music/sample.h"
#include "scan/scan.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

// Runs scan, which brings a catalogue in line with a music folder, and sample, which writes a
// small tree to try it on. The parser fills a ScanArgs or SampleArgs, and the command's callback
// stores a closure in cli.action for main to run later. For a scan, run_scan settles the catalogue
// folder and has refuse_catalogue_folder check the pair before scan_music gets to work; that order
// is what lets the refusals say that nothing changed.
struct ScanArgs {
  std::string music;
  std::string db;
  ScanOptions options;
  // The flag is the negative of options.follow_links, so run_scan has to turn it round; the other
  // flags are bound to the options directly.
  bool no_follow = false;
};

// A folder that holds a catalogue is no music folder, unless it is the
// catalogue folder of this very scan.
void refuse_catalogue_folder(const fs::path& music, const fs::path& db) {
  // With an error code, equivalent() returns false instead of throwing when a path cannot be
  // examined. A catalogue folder that does not exist yet therefore counts as a different folder,
  // and a music folder holding a catalogue is refused.
  std::error_code error;
  if (!holds_catalogue(music) || fs::equivalent(music, db, error)) return;
  // Tells the two mistakes apart. If the music folder worked out from this folder is the folder
  // itself, the music is in the right place and only DB_FOLDER is lacking; otherwise the catalogue
  // folder was probably given in place of the music folder, and the message suggests the one
  // found, if any.
  const std::optional<fs::path> meant = music_folder_of(music);
  if (meant && fs::equivalent(*meant, music, error)) {
    throw std::runtime_error(music.string() +
                             " holds its own catalogue: name it as DB_FOLDER too. Nothing changed");
  }
  throw std::runtime_error(music.string() + " holds a catalogue; did you mean the music folder" +
                           (meant ? " " + meant->string() : "") + "? Nothing changed");
}

// Takes its arguments by value because it completes the options before passing them on; the copy
// that the closure holds stays as parsed.
int run_scan(ScanArgs args) {
  const fs::path music = args.music;
  // With MUSIC_DIR /m and no DB_FOLDER this gives /m/QXSYSTEM/MUSIC.
  const fs::path db = args.db.empty() ? music / "QXSYSTEM" / "MUSIC" : fs::path(args.db);
  refuse_catalogue_folder(music, db);
  args.options.follow_links = !args.no_follow;
  scan_music(music, db, args.options);
  return 0;
}

struct SampleArgs {
  std::string dir;
  bool force = false;
};

int run_sample(const SampleArgs& args) {
  const SampleCounts counts = write_sample_tree(args.dir, args.force);
  // Files that were there before are warned about on stderr and do not count as a failure, so
  // stdout carries only the summary line.
  for (const fs::path& file : counts.kept) {
    std::fprintf(stderr, "tunex: warning: %s is there already; kept as it is\n", file.c_str());
  }
  std::printf("%s: %zu folders, %zu tracks, %zu images\n", args.dir.c_str(), counts.folders,
              counts.tracks, counts.images);
  return 0;
}

}  // namespace

// The argument objects are shared pointers because the parser writes into their fields and the
// closures read them after this function has returned.
void add_scan_commands(CLI::App& app, Cli& cli) {
  auto scan = std::make_shared<ScanArgs>();
  CLI::App* scan_app = app.add_subcommand(
      "scan",
      "Register every folder, audio file and image of MUSIC_DIR; a rescan adds what is new, "
      "refreshes what changed (by size and modification time), follows files and folders that "
      "moved or were renamed (keeping their ids), also a track copied without its time or "
      "retagged (known by its tags, else by the hash of its audio that the scan keeps in "
      "DB_FOLDER/TUNEXAUD.BIN), and deletes only what is gone; what cannot be read is kept. "
      "Leaves out names starting with '.', System Volume Information, "
      "$RECYCLE.BIN, lost+found, *.part, files whose tags and audio cannot be read at all, "
      "and what the .tunexignore files name (one glob per line, '#' comments, '!' takes back, "
      "'\\' makes a character plain): one in a folder for what lies below it, one in the "
      "catalogue folder with paths relative to MUSIC_DIR. What the catalogue holds and these "
      "rules now leave out is kept until --yes. Writes nothing when nothing changed");
  scan_app
      ->add_option("MUSIC_DIR", scan->music, "Music folder (one that holds a catalogue is refused)")
      ->required();
  scan_app->add_option("DB_FOLDER", scan->db,
                       "Catalogue folder, made when missing (default MUSIC_DIR/QXSYSTEM/MUSIC)");
  scan_app->add_flag("--yes", scan->options.yes,
                     "Go ahead when the music folder is missing or empty, or when more than half "
                     "of the catalogued tracks would be deleted; delete what the catalogue holds "
                     "but the skip rules and ignore files now leave out");
  scan_app->add_flag("--force", scan->options.force,
                     "Read the tags of every file again, and hash the audio of every track that "
                     "has no hash yet (which reads each such file whole)");
  scan_app->add_flag("--no-follow", scan->no_follow, "Leave out links to folders");
  scan_app->add_flag("--dry-run", scan->options.dry_run,
                     "Print what would be added, refreshed, moved, renamed and deleted; change "
                     "nothing (the library's open may finish an update cut short, as every open "
                     "does)");
  scan_app->add_flag("--json", scan->options.json, "The summary as JSON");
  // The inner closure holds its own share of the arguments and needs no reference to cli, so it
  // stays valid however long the action is kept.
  scan_app->callback([&cli, scan] { cli.action = [scan] { return run_scan(*scan); }; });

  auto sample = std::make_shared<SampleArgs>();
  CLI::App* sample_app = app.add_subcommand(
      "sample", "Write a small tagged music tree to try the tool on, into an empty or new folder");
  sample_app->add_option("DIR", sample->dir, "Folder to write it into")->required();
  sample_app->add_flag("--force", sample->force,
                       "Write into a folder that holds files too, keeping every file there");
  sample_app->callback([&cli, sample] { cli.action = [sample] { return run_sample(*sample); }; });
}

}  // namespace tunex::tool
