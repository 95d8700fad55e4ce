// check and dump: the catalogue's files themselves. Both open the catalogue
// through the library first and read the files while it is open, so that
// they wait while another process has it and read what the library's own
// recovery left.
#include <memory>
#include <optional>
#include <string>

#include "check.h"
#include "cli.h"
#include "dump.h"
#include "output.h"
#include "results.h"
#include "session.h"

namespace tunex::tool {
namespace {

struct FileArgs {
  std::string db;
  bool json = false;
};

int run_check(const FileArgs& args) {
  // A catalogue that the library refuses is still checked as it stands on disk.
  std::optional<Catalogue> catalogue;
  std::optional<std::string> refused;
  try {
    catalogue.emplace(args.db, false);
  } catch (const CatalogueError& error) {
    refused = std::string("the library refuses to open it: ") + error.what();
  }
  Problems problems = check_catalogue(args.db);
  if (refused) problems.insert(problems.begin(), *refused);
  std::string text;
  for (const std::string& problem : problems) text += problem + '\n';
  if (problems.empty()) text = args.db + ": clean\n";
  write_output(args.json, text,
               {{"folder", args.db}, {"clean", problems.empty()}, {"problems", problems}});
  return problems.empty() ? 0 : kFailureStatus;
}

int run_dump(const FileArgs& args) {
  const Catalogue catalogue(args.db, false);
  const Json dump = dump_catalogue(args.db);
  write_output(args.json, dump_text(dump), dump);
  return 0;
}

}  // namespace

void add_file_commands(CLI::App& app, Cli& cli) {
  auto check = std::make_shared<FileArgs>();
  CLI::App* check_app = app.add_subcommand(
      "check",
      "Verify a catalogue's files, records, counters and index lists (writes nothing); "
      "prints each problem on a line, exit status 1 when there is any");
  check_app->add_option("DB_FOLDER", check->db, "Catalogue folder")->required();
  check_app->add_flag("--json", check->json, "As one JSON document, the problems as a list");
  check_app->callback([&cli, check] { cli.action = [check] { return run_check(*check); }; });

  auto dump = std::make_shared<FileArgs>();
  CLI::App* dump_app = app.add_subcommand("dump", "Every record of the three files");
  dump_app->add_option("DB_FOLDER", dump->db, "Catalogue folder")->required();
  dump_app->add_flag("--json", dump->json, "As one JSON document");
  dump_app->callback([&cli, dump] { cli.action = [dump] { return run_dump(*dump); }; });
}

}  // namespace tunex::tool
