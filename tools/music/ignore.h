// Which files and folders the scan leaves out by their names: what file
// systems, other systems and downloads leave on a card, and the patterns of
// ignore files.
//
// An ignore file holds one glob per line: `*` any run of characters within a
// name, `?` one character, `[abc]`, `[a-z]` and `[!abc]` one of a set, `**`
// as a whole component any number of folders, `\` before any character that
// character itself. Empty lines and lines starting with `#` say nothing; a
// line starting with `!` takes back what an earlier one left out; one ending
// in `/` names folders only. A pattern without a `/` but at its end matches a
// name anywhere below the file's folder; one with a `/` is a path relative to
// that folder. Letter case is ignored, as on the player's storage. The last
// pattern that matches decides, the built-in ones coming first, so any of
// them can be taken back; nothing below a folder that is left out is looked
// at.
#ifndef TUNEX_TOOLS_MUSIC_IGNORE_H_
#define TUNEX_TOOLS_MUSIC_IGNORE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunex::tool {

inline constexpr const char* kIgnoreFileName = ".tunexignore";

// A component of a path below the music folder: the name on disk and the
// name the catalogue keeps of it, either of which a pattern may match, both
// folded (fold_name).
struct PathName {
  std::u16string disk;
  std::u16string catalogue;
};

class IgnoreRules {
 public:
  // The built-in patterns: names starting with ".", System Volume
  // Information, $RECYCLE.BIN, lost+found and *.part.
  IgnoreRules();

  // Adds the lines of the ignore file `source` (its name, for the reasons
  // given) in the folder `depth` components below the music folder; with
  // `paths_only` every pattern is a path relative to that folder.
  void add(std::string_view text, const std::string& source, size_t depth, bool paths_only);

  // Rules added since size() returned `mark` are dropped.
  size_t size() const { return rules_.size(); }
  void drop_to(size_t mark) { rules_.resize(mark); }

  // Why the file or folder at `path` (its components below the music
  // folder) is left out; none when it is taken.
  std::optional<std::string> reason(const std::vector<PathName>& path, bool folder) const;

 private:
  struct Rule {
    std::vector<std::u16string> components;  // folded, escapes kept
    bool negated;
    bool folders_only;
    bool anchored;
    size_t depth;
    std::string text;  // as written, with where it came from
  };
  void add_line(std::u16string_view line, std::string where, size_t depth, bool paths_only);

  std::vector<Rule> rules_;
};

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_MUSIC_IGNORE_H_
