// The README's examples of the tool, run as a user would copy them.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace tunex::tool {
namespace {

namespace fs = std::filesystem;

// The lines of the fenced blocks in the README's section on the tool.
std::vector<std::string> readme_tool_commands() {
  const std::string readme = read_file(TUNEX_README);
  const size_t start = readme.find("\n## The `tunex` tool\n");
  const size_t end = readme.find("\n## ", start + 1);
  std::istringstream section(readme.substr(start, end - start));
  std::vector<std::string> commands;
  bool fenced = false;
  for (std::string line; std::getline(section, line);) {
    if (line.starts_with("```")) {
      fenced = !fenced;
    } else if (fenced && !line.empty()) {
      commands.push_back(line);
    }
  }
  return commands;
}

using ReadmeTest = ToolTest;

TEST_F(ReadmeTest, ToolExamplesRunInOrder) {
  const std::vector<std::string> commands = readme_tool_commands();
  ASSERT_GE(commands.size(), 20u);
  const std::string environment = "MUSIC=" + quote(music().string()) +
                                  " DB=" + quote((music() / "QXSYSTEM" / "MUSIC").string()) +
                                  " PATH=" + quote(fs::path(TUNEX_CLI).parent_path().string()) +
                                  ":\"$PATH\" ";
  for (const std::string& command : commands) {
    const ToolRun result =
        run_shell("cd " + quote(root_.string()) + " && " + environment + "sh -c " + quote(command));
    // Each example builds on those before it.
    ASSERT_EQ(result.status, 0) << command << "\n" << result.out << result.err;
  }
}

}  // namespace
}  // namespace tunex::tool
