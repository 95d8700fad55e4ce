/*
 * Decides whether a path is ignored, and by which rule. The constructor adds the built-in
 * patterns, add() splits further text into lines, and add_line() turns each into a folded,
 * pre-split Rule. reason() runs through the rules in the order they were added and lets the last
 * match decide, so the order of the add() calls matters.
 */
#include "music/ignore.h"

#include <algorithm>

#include "text/text.h"

namespace tunex::tool {
namespace {

constexpr const char* kBuiltIn[] = {".*", "System Volume Information", "$RECYCLE.BIN", "lost+found",
                                    "*.part"};

// Whether the set at `p` (just after its '[') holds `c`; moves `p` past its
// ']'. A set without one is no set: false, and `p` stays.
bool in_set(std::u16string_view pattern, size_t& p, char16_t c, bool& is_set) {
  size_t at = p;
  const bool negated = at < pattern.size() && (pattern[at] == u'!' || pattern[at] == u'^');
  if (negated) ++at;
  bool found = false;
  // A ']' in first place is a member, not the end: "[]a]" holds ']' and 'a'.
  for (bool first = true; at < pattern.size() && (first || pattern[at] != u']'); first = false) {
    if (pattern[at] == u'\\' && at + 1 < pattern.size()) ++at;
    char16_t low = pattern[at++];
    char16_t high = low;
    // A '-' makes a range only with an end after it; in "[a-]" it is a plain member.
    if (at + 1 < pattern.size() && pattern[at] == u'-' && pattern[at + 1] != u']') {
      high =
          pattern[at + 1] == u'\\' && at + 2 < pattern.size() ? pattern[at + 2] : pattern[at + 1];
      at += pattern[at + 1] == u'\\' ? 3 : 2;
    }
    // The scan goes on after a hit, since the closing ']' must still be found.
    found = found || (c >= low && c <= high);
  }
  is_set = at < pattern.size();
  if (!is_set) return false;
  p = at + 1;
  return found != negated;
}

// One component's glob against one folded name.
bool glob_matches(std::u16string_view pattern, std::u16string_view name) {
  // On a mismatch only the last '*' is retried, one unit longer each time. "*.part" against
  // "a.b.part" fails with the star at "", "a" and "a.", then succeeds with "a.b". Earlier stars
  // need no retry, as their shortest match leaves the most for the rest.
  size_t p = 0;
  size_t n = 0;
  size_t star = std::u16string_view::npos;  // where the last '*' was, to try it longer
  size_t star_name = 0;
  while (n < name.size()) {
    bool step = false;
    if (p < pattern.size()) {
      const char16_t c = pattern[p];
      if (c == u'*') {
        star = ++p;
        star_name = n;
        continue;
      }
      if (c == u'[') {
        size_t after = p + 1;
        bool is_set = false;
        const bool held = in_set(pattern, after, name[n], is_set);
        if (is_set) {
          step = held;
          if (held) p = after;
        } else {
          // A '[' that no ']' closes stands for itself.
          step = name[n] == u'[';
          if (step) ++p;
        }
      } else if (c == u'?') {
        step = true;
        ++p;
      } else {
        // A '\' at the very end of the pattern has nothing to escape and is compared literally.
        const bool escaped = c == u'\\' && p + 1 < pattern.size();
        step = name[n] == pattern[p + (escaped ? 1 : 0)];
        if (step) p += escaped ? 2 : 1;
      }
    }
    if (step) {
      ++n;
      continue;
    }
    if (star == std::u16string_view::npos) return false;
    p = star;
    n = ++star_name;
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Only stars may be left over, as they match nothing too: "a*" matches "a".
  return p == pattern.size();
}

bool name_matches(std::u16string_view pattern, const PathName& name) {
  return glob_matches(pattern, name.disk) || glob_matches(pattern, name.catalogue);
}

// The pattern's components from `c` on against the path's from `n` on.
bool path_matches(const std::vector<std::u16string>& components, size_t c,
                  const std::vector<PathName>& path, size_t n) {
  if (c == components.size()) return n == path.size();
  if (components[c] == u"**") {
    for (size_t from = n; from <= path.size(); ++from) {
      if (path_matches(components, c + 1, path, from)) return true;
    }
    return false;
  }
  return n < path.size() && name_matches(components[c], path[n]) &&
         path_matches(components, c + 1, path, n + 1);
}

// The line's components, split at each '/' that no '\' escapes; the empty
// ones (a leading, trailing or doubled '/') left out.
std::vector<std::u16string> split_components(std::u16string_view line) {
  std::vector<std::u16string> components(1);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == u'/') {
      if (!components.back().empty()) components.emplace_back();
      continue;
    }
    components.back().push_back(line[i]);
    // The '\' stays with the character it escapes, for glob_matches to interpret later.
    if (line[i] == u'\\' && i + 1 < line.size()) components.back().push_back(line[++i]);
  }
  if (components.back().empty()) components.pop_back();
  return components;
}

}  // namespace

IgnoreRules::IgnoreRules() {
  // Added first and at depth 0, so a later "!" line can bring back what they exclude.
  for (const char* pattern : kBuiltIn) add_line(utf8_to_utf16(pattern), "built in", 0, false);
}

void IgnoreRules::add(std::string_view text, const std::string& source, size_t depth,
                      bool paths_only) {
  // Editors on other systems may begin the file with a byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    // Without a final newline, `end` is the text's size and `start` moves past it, which ends the
    // loop.
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    add_line(utf8_to_utf16(line), source + ':' + std::to_string(number), depth, paths_only);
  }
}

void IgnoreRules::add_line(std::u16string_view line, std::string where, size_t depth,
                           bool paths_only) {
  // Kept as written, before trimming and folding, for the message reason() returns.
  const std::string text = utf16_to_utf8(line);
  // Trailing spaces are taken for slips unless escaped.
  while (!line.empty() && line.back() == u' ' &&
         !(line.size() > 1 && line[line.size() - 2] == u'\\')) {
    line.remove_suffix(1);
  }
  if (line.empty() || line.front() == u'#') return;
  Rule rule{{},    line.front() == u'!',
            false, paths_only,
            depth, "\"" + text + "\" (" + std::move(where) + ")"};
  if (rule.negated) line.remove_prefix(1);
  // The final '/' is removed before the test for anchoring, so "build/" matches a folder of that
  // name at any level, while "/build" and "a/b" are matched from the rule's depth.
  rule.folders_only = line.ends_with(u'/') && !line.ends_with(u"\\/");
  const std::u16string_view body = rule.folders_only ? line.substr(0, line.size() - 1) : line;
  rule.anchored = rule.anchored || body.find(u'/') != std::u16string_view::npos;
  rule.components = split_components(fold_name(body));
  // A line such as "/" leaves no component; reason() relies on there being a first one.
  if (rule.components.empty()) return;
  rules_.push_back(std::move(rule));
}

std::optional<std::string> IgnoreRules::reason(const std::vector<PathName>& path,
                                               bool folder) const {
  const Rule* decided = nullptr;
  for (const Rule& rule : rules_) {
    // Skipping paths no longer than the depth also ensures that path.back() exists.
    if ((rule.folders_only && !folder) || path.size() <= rule.depth) continue;
    const bool matches = rule.anchored ? path_matches(rule.components, 0, path, rule.depth)
                                       : name_matches(rule.components.front(), path.back());
    // No early exit: with "*.tmp" followed by "!keep.tmp", the second rule decides and "keep.tmp"
    // is not ignored.
    if (matches) decided = &rule;
  }
  if (decided == nullptr || decided->negated) return std::nullopt;
  return "matches " + decided->text;
}

}  // namespace tunex::tool
