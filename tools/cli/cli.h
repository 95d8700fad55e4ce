// The command line: each group of subcommands registers itself on the app
// and, when chosen, leaves the work to run as the `action`. main() runs it
// once the library is set up with the global options.
#ifndef TUNEX_TOOLS_CLI_CLI_H_
#define TUNEX_TOOLS_CLI_CLI_H_

#include <CLI/CLI.hpp>

#include <functional>
#include <stdexcept>
#include <string>

namespace tunex::tool {

// Exit statuses: 0 success, 1 failure or problems found, 2 usage error.
inline constexpr int kFailureStatus = 1;
inline constexpr int kUsageStatus = 2;

// A command line that the parser accepted but the command cannot take (too
// many names, a refused combination): exits with kUsageStatus.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Cli {
  int exec_mode = -1;     // -1: the library's own (1)
  int wait_seconds = 10;  // for a catalogue another process holds
  // The chosen command; returns the exit status.
  std::function<int()> action;
};

// Asks `question` on stderr (for a terminal) and reads the answer from
// stdin: its first letter in lower case, 0 when there is none.
char answer_to(const std::string& question);

// The arguments of the commands that take a catalogue folder and --json only.
struct FolderArgs {
  std::string db;
  bool json = false;
};

// Registers such a command; when chosen it runs `run`.
CLI::App* add_folder_command(CLI::App& app, Cli& cli, const char* name, const std::string& help,
                             int (*run)(const FolderArgs&));

void add_scan_commands(CLI::App& app, Cli& cli);    // scan, sample
void add_browse_commands(CLI::App& app, Cli& cli);  // ls, show, status, playinfo
void add_edit_commands(CLI::App& app,
                       Cli& cli);                 // rm, mv, rename, refresh, link, unlink, reindex
void add_list_commands(CLI::App& app, Cli& cli);  // playlist, bookmark, recycle
void add_file_commands(CLI::App& app, Cli& cli);  // check, dump, drop
void add_report_commands(CLI::App& app, Cli& cli);  // find, stats

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_CLI_CLI_H_
