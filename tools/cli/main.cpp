// tunex: builds, browses, edits and checks the catalogue of the player.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "host/busy.h"
#include "host/session.h"

namespace {

// Sets up the command line and runs one command. Each add_ function registers its subcommands on
// the app; parsing fills their arguments and leaves the chosen work in cli.action. Only then are
// the waiting time and the library set up and the action run, so that help and usage errors never
// touch the library. Exceptions from either stage become a message on stderr and an exit status.
constexpr const char* kDescription =
    "tunex: the music catalogue of the player, from the command line.\n"
    "\n"
    "Items are named by catalogue path (Rock/Artist/Album/01 Song.flac; '/' or '\\'),\n"
    "by id (0x0B000003), or, for values, as genre:NAME, artist:NAME, album:NAME,\n"
    "playlist:NAME. Texts are UTF-8 on the command line.\n"
    "\n"
    "What the scan stores for a track: title, genre (top category), artist (middle\n"
    "category), album (low category) from its tags; key16 the track number; key32\n"
    "the album order year*10000 + disc*1000 + track; extra1 the file size and\n"
    "extra2 its modification time (seconds since 1970), by which a rescan sees a\n"
    "change; extra3 the length in ms, extra4 the bit rate in kbit/s, extra5 the\n"
    "sample rate in Hz, extra6 the year. Without an album tag the album is the\n"
    "track's folder's name, without an artist tag the artist is the folder above\n"
    "(a disc folder, CD1 or Disc 2, stands for its album folder). Titles longer\n"
    "than their fields are cut; genres, artists and albums past 32 units keep\n"
    "their head and last words around \"…\" and a short hash, so they stay apart.\n"
    "A folder's cover (cover.*, folder.* or front.*, else its only image; disc\n"
    "folders without images share their parent's) is linked to its tracks' album,\n"
    "and to a track itself where the album's cover is another folder's.";

// Shown below the help text; it has to agree with kFailureStatus, kUsageStatus and the handlers in
// main.
constexpr const char* kExitStatus =
    "Exit status: 0 success; 1 failure, or problems found (check; entries of an\n"
    "imported playlist not found or read as comments); 2 usage error.\n"
    "Errors go to stderr, each line beginning with \"tunex: \"; a command that fails\n"
    "prints nothing on stdout.";

}  // namespace

int main(int argc, char** argv) {
  using namespace tunex::tool;
  CLI::App app(kDescription, "tunex");
  app.footer(kExitStatus);
  app.require_subcommand(1);
  app.set_version_flag("--version", "tunex " TUNEX_VERSION);
  // The callbacks registered below hold references to this object, so it must live through both
  // parsing and the action.
  Cli cli;
  // The range is that of an unsigned 16-bit number, though the help describes only 0 and 1.
  app.add_option("--execmode", cli.exec_mode,
                 "TUNEX_set_execmode: 1 (the default) hides values that no track uses, 0 shows "
                 "them")
      ->check(CLI::Range(0, 65535));
  // From no waiting at all up to one day (24 * 3600 seconds).
  app.add_option("--wait", cli.wait_seconds,
                 "Seconds to wait for a catalogue that another process holds (default 10)")
      ->check(CLI::Range(0, 86400));
  add_scan_commands(app, cli);
  add_browse_commands(app, cli);
  add_edit_commands(app, cli);
  add_list_commands(app, cli);
  add_file_commands(app, cli);
  add_report_commands(app, cli);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help is a ParseError too, of status 0; CLI11 prints it.
    if (error.get_exit_code() == 0) return app.exit(error);
    // A word the parser took for no command is most likely a mistyped one.
    const std::vector<std::string> left = app.remaining();
    // Without a recognised command the parser's own message would speak of a missing subcommand;
    // for "tunex chek /m" this names chek instead.
    if (app.get_subcommands().empty() && !left.empty()) {
      std::fprintf(stderr, "tunex: no command %s (see --help)\n", left.front().c_str());
      return kUsageStatus;
    }
    std::fprintf(stderr, "tunex: %s (see --help)\n", error.what());
    return kUsageStatus;
  }
  try {
    // Comes before the action because the action is what opens a catalogue and may have to wait
    // for it.
    set_busy_wait(cli.wait_seconds);
    // Lives until the action has returned, so the library stays set up for the whole command.
    const Library library(cli.exec_mode);
    return cli.action();
  } catch (const UsageError& error) {
    // Usage errors that only a running command can find, such as --absolute without a music
    // folder, get the same status and hint as those of the parser. Handlers are tried in order, so
    // this one stands before the general one.
    std::fprintf(stderr, "tunex: %s (see --help)\n", error.what());
    return kUsageStatus;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tunex: %s\n", error.what());
    return kFailureStatus;
  }
}
