// check and dump: the catalogue's files themselves.
#include <cstdio>
#include <memory>
#include <string>

#include "check.h"
#include "cli.h"
#include "dump.h"

namespace tunex::tool {
namespace {

int run_check(const std::string& folder) {
  const Problems problems = check_catalogue(folder);
  for (const std::string& problem : problems) std::printf("%s\n", problem.c_str());
  if (problems.empty()) std::printf("%s: clean\n", folder.c_str());
  return problems.empty() ? 0 : 1;
}

int run_dump(const std::string& folder, bool json) {
  const nlohmann::ordered_json dump = dump_catalogue(folder);
  const std::string text = json ? dump.dump(1) + '\n' : dump_text(dump);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace

void add_file_commands(CLI::App& app, Cli& cli) {
  auto check = std::make_shared<std::string>();
  CLI::App* check_app = app.add_subcommand(
      "check",
      "Verify a catalogue's files, records, counters and index lists (writes nothing); "
      "prints each problem on a line, exit status 1 when there is any");
  check_app->add_option("DB_FOLDER", *check, "Catalogue folder")->required();
  check_app->callback([&cli, check] { cli.action = [check] { return run_check(*check); }; });

  auto dump = std::make_shared<std::pair<std::string, bool>>();
  CLI::App* dump_app = app.add_subcommand("dump", "Every record of the three files");
  dump_app->add_option("DB_FOLDER", dump->first, "Catalogue folder")->required();
  dump_app->add_flag("--json", dump->second, "As JSON");
  dump_app->callback(
      [&cli, dump] { cli.action = [dump] { return run_dump(dump->first, dump->second); }; });
}

}  // namespace tunex::tool
