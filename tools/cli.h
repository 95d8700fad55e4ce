// The command line: each group of subcommands registers itself on the app
// and, when chosen, leaves the work to run as the `action`. main() runs it
// once the library is set up with the global options.
#ifndef TUNEX_TOOLS_CLI_H_
#define TUNEX_TOOLS_CLI_H_

#include <CLI/CLI.hpp>

#include <functional>

namespace tunex::tool {

struct Cli {
  int exec_mode = -1;     // -1: the library's own (1)
  int wait_seconds = 10;  // for a catalogue another process holds
  // The chosen command; returns the exit status.
  std::function<int()> action;
};

void add_scan_commands(CLI::App& app, Cli& cli);    // scan, sample
void add_browse_commands(CLI::App& app, Cli& cli);  // ls, show, status, playinfo
void add_edit_commands(CLI::App& app,
                       Cli& cli);  // rm, mv, rename, refresh, link, unlink, reindex, drop
void add_list_commands(CLI::App& app, Cli& cli);  // playlist, bookmark, recycle
void add_file_commands(CLI::App& app, Cli& cli);  // check, dump

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_CLI_H_
