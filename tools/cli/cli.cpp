#include "cli/cli.h"

#include <memory>

namespace tunex::tool {

CLI::App* add_folder_command(CLI::App& app, Cli& cli, const char* name, const std::string& help,
                             int (*run)(const FolderArgs&)) {
  auto args = std::make_shared<FolderArgs>();
  CLI::App* sub = app.add_subcommand(name, help);
  sub->add_option("DB_FOLDER", args->db, "Catalogue folder")->required();
  sub->add_flag("--json", args->json, "As one JSON document");
  sub->callback([&cli, args, run] { cli.action = [args, run] { return run(*args); }; });
  return sub;
}

}  // namespace tunex::tool
