/*
 * Shared helpers of the subcommands: a one-letter prompt and the registration of commands that
 * take just a folder and --json.
 */
#include "cli/cli.h"

#include <cctype>
#include <cstdio>
#include <memory>

namespace tunex::tool {

char answer_to(const std::string& question) {
  std::fprintf(stderr, "%s ", question.c_str());
  std::fflush(stderr);
  char answer[16] = {};
  // Reads at most 15 characters; an empty line yields '\n', not 0.
  if (std::fgets(answer, sizeof answer, stdin) == nullptr) return 0;
  return static_cast<char>(std::tolower(static_cast<unsigned char>(answer[0])));
}

CLI::App* add_folder_command(CLI::App& app, Cli& cli, const char* name, const std::string& help,
                             int (*run)(const FolderArgs&)) {
  // The options write into this object after the function has returned, so the callbacks share its
  // ownership.
  auto args = std::make_shared<FolderArgs>();
  CLI::App* sub = app.add_subcommand(name, help);
  sub->add_option("DB_FOLDER", args->db, "Catalogue folder")->required();
  sub->add_flag("--json", args->json, "As one JSON document");
  sub->callback([&cli, args, run] { cli.action = [args, run] { return run(*args); }; });
  return sub;
}

}  // namespace tunex::tool
