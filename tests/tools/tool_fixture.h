// Runs the built tunex program in a folder of its own for each test.
#ifndef TUNEX_TESTS_TOOLS_TOOL_FIXTURE_H_
#define TUNEX_TESTS_TOOLS_TOOL_FIXTURE_H_

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "storage/file_names.h"

namespace tunex::tool {

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes and modification times of a catalogue's three files: equal
// before and after a command that wrote nothing.
inline std::string catalogue_state(const std::filesystem::path& db) {
  std::string state;
  for (const char* file : kTableFileNames) {
    state += read_file(db / file) +
             std::to_string(std::filesystem::last_write_time(db / file).time_since_epoch().count());
  }
  return state;
}

// An id of the JSON output, "0x0B000003", as a number.
inline uint32_t id_value(const nlohmann::json& id) {
  return static_cast<uint32_t>(std::stoul(id.get<std::string>(), nullptr, 16));
}

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

class ToolTest : public testing::Test {
 protected:
  ToolTest() {
    std::random_device random;
    do {
      root_ = std::filesystem::temp_directory_path() / ("tunex-tool-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(root_));
  }
  ~ToolTest() override { std::filesystem::remove_all(root_); }

  // tunex ARGS..., with stdout and stderr caught.
  ToolRun run(const std::vector<std::string>& args) const { return run_as({}, args); }

  // The same, started through the command PREFIX (such as one that drops privileges).
  ToolRun run_as(const std::vector<std::string>& prefix,
                 const std::vector<std::string>& args) const {
    std::string command;
    for (const std::string& word : prefix) command += quote(word) + ' ';
    command += quote(TUNEX_CLI);
    for (const std::string& arg : args) command += ' ' + quote(arg);
    return run_shell(command);
  }

  // A shell command line, with stdout and stderr caught and no stdin.
  ToolRun run_shell(std::string command) const {
    const std::filesystem::path out = root_ / "stdout";
    const std::filesystem::path err = root_ / "stderr";
    command += " >" + quote(out.string()) + " 2>" + quote(err.string()) + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  }

  // The sample tree in music/, scanned into its default catalogue folder.
  void scan_sample() {
    ASSERT_EQ(run({"sample", music().string()}).status, 0);
    const ToolRun scan = run({"scan", music().string()});
    ASSERT_EQ(scan.status, 0) << scan.err;
  }

  nlohmann::json dump(const std::filesystem::path& db) const {
    return nlohmann::json::parse(run({"dump", db.string(), "--json"}).out);
  }

  std::filesystem::path music() const { return root_ / "music"; }
  std::filesystem::path db() const { return music() / "QXSYSTEM" / "MUSIC"; }

  std::filesystem::path root_;

  static std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
};

}  // namespace tunex::tool

#endif  // TUNEX_TESTS_TOOLS_TOOL_FIXTURE_H_
