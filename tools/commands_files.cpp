// check and dump: the catalogue's files themselves. Both open the catalogue
// through the library first and read the files while it is open, so that
// they wait while another process has it and read what the library's own
// recovery left.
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

int run_check(const FolderArgs& args) {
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

int run_dump(const FolderArgs& args) {
  const Catalogue catalogue(args.db, false);
  const Json dump = dump_catalogue(args.db);
  write_output(args.json, dump_text(dump), dump);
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
}

}  // namespace tunex::tool
