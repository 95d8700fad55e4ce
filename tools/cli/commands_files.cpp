// check, dump and drop: the catalogue's files themselves. check and dump
// open the catalogue through the library first and read the files while it
// is open, so that they wait while another process has it and read what the
// library's own recovery left; a catalogue that the library refuses they
// read as it lies on disk, and drop deletes it all the same.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "cli/cli.h"
#include "host/results.h"
#include "host/session.h"
#include "inspect/check.h"
#include "inspect/dump.h"
#include "inspection/catalogue_files.h"
#include "text/output.h"

namespace tunex::tool {
namespace {

int run_check(const FolderArgs& args) {
  const Catalogue catalogue(args.db, Catalogue::AsItLies{});
  Problems problems = check_catalogue(args.db);
  if (!catalogue.refusal().empty()) problems.insert(problems.begin(), catalogue.refusal());
  std::string text;
  for (const std::string& problem : problems) text += problem + '\n';
  if (problems.empty()) text = args.db + ": clean\n";
  write_output(args.json, text,
               {{"folder", args.db}, {"clean", problems.empty()}, {"problems", problems}});
  return problems.empty() ? 0 : kFailureStatus;
}

int run_dump(const FolderArgs& args) {
  const Catalogue catalogue(args.db, Catalogue::AsItLies{});
  if (!catalogue.refusal().empty()) {
    std::fprintf(stderr, "tunex: warning: %s; dumped as the files lie on disk\n",
                 catalogue.refusal().c_str());
  }
  const Json dump = dump_catalogue(args.db);
  write_output(args.json, dump_text(dump), dump);
  return 0;
}

struct DropArgs {
  std::string db;
  bool yes = false;
};

int run_drop(const DropArgs& args) {
  if (!std::filesystem::exists(std::filesystem::path(args.db) / kDetailFileName)) {
    throw std::runtime_error("no catalogue in " + args.db);
  }
  if (!args.yes) {
    if (!isatty(STDIN_FILENO)) {
      throw UsageError("drop deletes the catalogue in " + args.db + "; confirm with --yes");
    }
    if (answer_to("tunex: delete the catalogue in " + args.db + "? [y/N]") != 'y') {
      std::fprintf(stderr, "tunex: nothing deleted\n");
      return kFailureStatus;
    }
  }
  require(TUNEX_delete_db(catalogue_folder(args.db).c_str()), "TUNEX_delete_db");
  return 0;
}

}  // namespace

void add_file_commands(CLI::App& app, Cli& cli) {
  add_folder_command(app, cli, "check",
                     "Verify a catalogue's files, records, counters and index lists (writes "
                     "nothing); prints each problem on a line (--json: as a list), exit status 1 "
                     "when there is any",
                     run_check);
  add_folder_command(app, cli, "dump", "Every record of the three files", run_dump);

  auto drop = std::make_shared<DropArgs>();
  CLI::App* drop_app = app.add_subcommand(
      "drop",
      "Delete the catalogue's three files (TUNEX_delete_db); asks first on a terminal, and "
      "needs --yes otherwise");
  drop_app->add_option("DB_FOLDER", drop->db, "Catalogue folder")->required();
  drop_app->add_flag("--yes", drop->yes, "Delete without asking");
  drop_app->callback([&cli, drop] { cli.action = [drop] { return run_drop(*drop); }; });
}

}  // namespace tunex::tool
