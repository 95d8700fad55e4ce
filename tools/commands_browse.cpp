// ls, show, status and playinfo: reading the catalogue as the player does.
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "browse.h"
#include "cli.h"
#include "items.h"
#include "results.h"
#include "session.h"
#include "text.h"

namespace tunex::tool {
namespace {

// The values of a category tree level by level: `group` is the bit that asks
// a value for its tracks instead of its sub-values; the deepest level always
// lists tracks.
struct ByView {
  // This is compared with the --by argument and also supplies the choices that --by accepts.
  const char* name;
  // A kind in the top byte with index 0 stands for the whole list of that kind, and drilling down
  // starts there.
  ItemId root;
  // Entry i applies once i + 1 names are given, so the size is also the largest number of NAMEs.
  // An entry of 0 marks a level that has no sub-values, where tracks come without a grouping bit.
  std::vector<int> group;  // per level below the root
};

// For genre, one name selects LIST_GROUP_TOP, two names LIST_GROUP_TOP_MID and three names 0. The
// rows with an empty group take no NAMEs at all.
const ByView kByViews[] = {
    {"genre", KIND_TOP << 24, {LIST_GROUP_TOP, LIST_GROUP_TOP_MID, 0}},
    {"artist", KIND_MID << 24, {LIST_GROUP_MID, 0}},
    {"album", KIND_LOW << 24, {0}},
    {"playlist", KIND_PLAYLIST << 24, {0}},
    {"bookmarks", KIND_BOOKMARKS << 24, {}},
    {"recycle", KIND_RECYCLE << 24, {}},
    {"tracks", KIND_TRACK << 24, {}},
};

// Text other than the two keys falls back to name order; the --order option admits just the three
// known words.
int order_flag(const std::string& order) {
  if (order == "key32") return LIST_ORDER_KEY32;
  if (order == "key16") return LIST_ORDER_KEY16;
  return LIST_ORDER_NAME;
}

// The low 16 bits are a number and not flags, so they are masked out and printed in decimal. A
// bookmarked track with 2 playlist entries gives "BP2", and a word with none of these set gives
// "-", which keeps the column filled.
std::string marks_text(uint32_t marks) {
  std::string text;
  if (marks & MARK_BOOKMARKED) text += "B";
  if (marks & MARK_RECYCLED) text += "R";
  if (marks & 0xFFFFu) text += "P" + std::to_string(marks & 0xFFFFu);
  return text.empty() ? "-" : text;
}

// One line per item: id, kind, a track's marks (B bookmarked, R in the
// recycle list, Pn its count of playlist entries), name.
void print_items(const std::vector<ListedItem>& items) {
  for (const ListedItem& item : items) {
    // The strings behind the c_str() pointers are temporaries that live until the end of this full
    // expression, so the printf must stay one statement. Items other than tracks get an empty
    // marks column, not "-".
    std::printf("%s  %-12s %-6s %s\n", id_text(item.id).c_str(),
                kind_name(kind_of(item.id)).c_str(),
                kind_of(item.id) == KIND_TRACK ? marks_text(item.marks).c_str() : "",
                item.name.empty() ? "(no name)" : item.name.c_str());
  }
}

std::string name_of(int db, ItemId id) {
  uint16_t name[256] = {};
  require(TUNEX_get_name(db, id, name), "TUNEX_get_name");
  return field_utf8(name, 256);
}

// The option parser writes into these fields, and run_ls reads them later through the same shared
// object.
struct LsArgs {
  std::string db;
  std::vector<std::string> names;
  std::string by;
  std::string order = "name";
  bool tracks = false;
};

// Without --by the argument is a folder path; with it, the arguments are value names, resolved one
// level at a time before the last view is listed.
int run_ls(const LsArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  const int order = order_flag(args.order);
  if (args.by.empty()) {
    if (args.names.size() > 1) throw std::runtime_error("ls takes one PATH without --by");
    // With no PATH the listing starts at the top folder, the folder kind with index 0.
    ItemId folder = KIND_FOLDER << 24;
    if (!args.names.empty()) folder = resolve_item(db, args.names[0]);
    // A reference that resolves to ROOT_ID means the top as well, and it has to be mapped before
    // the kind test below, which looks for a folder id.
    if (folder == ROOT_ID) folder = KIND_FOLDER << 24;
    // A track or other item given as PATH has no contents to list, so it is printed as a single
    // line of its own.
    if (kind_of(folder) != KIND_FOLDER) {
      print_items({{folder, 0, name_of(db, folder)}});
      return 0;
    }
    print_items(list_view(db, folder, order));
    return 0;
  }
  const ByView* by = nullptr;
  // The choices of --by are built from this same table, so a parsed value matches a row and the
  // pointer is set before it is used below.
  for (const ByView& view : kByViews) {
    if (args.by == view.name) by = &view;
  }
  // This bound also protects the group[level - 1] lookups further down: bookmarks allow 0 names,
  // album 1, artist 2 and genre 3.
  if (args.names.size() > by->group.size()) {
    throw std::runtime_error("--by " + args.by + " takes at most " +
                             std::to_string(by->group.size()) + " NAMEs");
  }
  ItemId view = by->root;
  // Each name is looked up in the view that the previous one opened, so the order of NAMEs
  // matters. A name that is not found ends the command with an exception from find_named.
  for (const std::string& name : args.names) view = find_named(db, view, LIST_ORDER_NAME, name);
  const size_t level = args.names.size();
  int flags = LIST_ORDER_NAME;
  // A grouping bit turns a value's view from sub-values into tracks. "--by genre NAME" keeps plain
  // name order and shows sub-values; adding --tracks gives order | LIST_GROUP_TOP. With all three
  // names the group is 0, so tracks are listed either way and --order applies.
  if (level > 0 && (by->group[level - 1] == 0 || args.tracks)) flags = order | by->group[level - 1];
  // The list of all tracks is the one root where --order applies; the other roots keep name order.
  if (level == 0 && view == (KIND_TRACK << 24)) flags = order;
  print_items(list_view(db, view, flags));
  return 0;
}

void print_field(const char* label, const std::string& value) {
  std::printf("%-9s %s\n", label, value.c_str());
}

void print_number(const char* label, uint32_t value) {
  print_field(label, std::to_string(value));
}

// The result code decides how the buffer is read, so it is tested before the text is used. An
// argument error is shown as "(none)", a path that was too long is still printed with a note, and
// other failures go to require.
std::string path_or_none(int result, const uint16_t* path) {
  if (result == TUNEX_E_ARGUMENT) return "(none)";
  std::string text = field_utf8(path, 256);
  if (result == TUNEX_E_PATH_TOO_LONG) return text + " (cut at 255 units)";
  require(result, "path query");
  return text;
}

// Prints the fields that the item's kind has: id and kind come first for every item, then name,
// file properties and linked image where they apply.
int run_show(const std::string& folder, const std::string& reference) {
  const Catalogue catalogue(folder, false);
  const int db = catalogue.db();
  const ItemId id = resolve_item(db, reference);
  const uint32_t kind = kind_of(id);
  print_field("id", id_text(id));
  print_field("kind", kind_name(kind));
  // These two lists stop here, before the name, path and image queries.
  if (kind == KIND_BOOKMARKS || kind == KIND_RECYCLE) return 0;
  print_field("name", name_of(db, id));
  // One buffer serves both the path query and the image query; each result is turned into text and
  // printed before the next use.
  uint16_t path[256] = {};
  if (kind == KIND_FOLDER || kind == KIND_TRACK || kind == KIND_IMAGE) {
    // The library call fills path while the arguments are evaluated. The second argument is just
    // the array's address, so the order of evaluation does not matter.
    print_field("path", path_or_none(TUNEX_get_path(db, id, path), path));
    PropatyView view{};
    require(TUNEX_get_propaty_file(db, id, &view), "TUNEX_get_propaty_file");
    print_field("file", field_utf8(view.name, 86));
    print_field("title", field_utf8(view.title, 64));
    print_number("key32", view.key32);
    // Folders and images share the structure, but the tag fields, keys and marks below are shown
    // for tracks alone.
    if (kind == KIND_TRACK) {
      print_field("genre", field_utf8(view.top_name, 32));
      print_field("artist", field_utf8(view.mid_name, 32));
      print_field("album", field_utf8(view.low_name, 32));
      print_number("key16", view.key16);
      print_number("extra1", view.extra1);
      print_number("extra2", view.extra2);
      print_number("extra3", view.extra3);
      print_number("extra4", view.extra4);
      print_number("extra5", view.extra5);
      print_number("extra6", view.extra6);
      print_field("marks", marks_text(view.marks));
    }
  }
  // Tracks, category values and playlists can carry a linked image, so the query leaves out
  // folders and images.
  if (kind != KIND_FOLDER && kind != KIND_IMAGE) {
    print_field("image", path_or_none(TUNEX_get_image(db, id, path), path));
  }
  return 0;
}

int run_status(const std::string& folder) {
  const Catalogue catalogue(folder, false);
  uint16_t status = 0;
  require(TUNEX_status(catalogue.db(), &status), "TUNEX_status");
  std::printf("status %u\n", status);
  return 0;
}

// The optional keeps "--set 0" distinct from no --set at all.
struct PlayinfoArgs {
  std::string db;
  bool played = false;
  std::optional<int> set;
};

// The counter is set first, then raised, then read back, so "--set 5 --played" prints 6. Without
// either option nothing is written and the current count is printed.
int run_playinfo(const PlayinfoArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  if (args.set) require(TUNEX_update_playinfo_count(db, *args.set), "TUNEX_update_playinfo_count");
  if (args.played) require(TUNEX_update_playinfo(db), "TUNEX_update_playinfo");
  if (args.set || args.played) catalogue.update();
  int count = 0;
  require(TUNEX_get_playinfo(db, &count), "TUNEX_get_playinfo");
  std::printf("%d\n", count);
  return 0;
}

}  // namespace

// Each subcommand keeps its arguments in a shared_ptr, because the parser writes into them after
// this function has returned. The callbacks hold cli by reference, so it must outlive the parsing.
void add_browse_commands(CLI::App& app, Cli& cli) {
  auto ls = std::make_shared<LsArgs>();
  CLI::App* ls_app = app.add_subcommand(
      "ls",
      "List a folder (PATH, default the top), or with --by a category, playlist or list; "
      "NAMEs drill down into values (--by genre NAME ARTIST ALBUM, --by artist NAME ALBUM, "
      "--by album NAME, --by playlist NAME)");
  ls_app->add_option("DB_FOLDER", ls->db, "Catalogue folder")->required();
  ls_app->add_option("PATH_OR_NAMES", ls->names, "Folder path, or the value names with --by");
  std::vector<std::string> by_names;
  for (const ByView& view : kByViews) by_names.push_back(view.name);
  ls_app->add_option("--by", ls->by, "View")->check(CLI::IsMember(by_names));
  ls_app->add_option("--order", ls->order, "Order of folders and tracks (values go by name)")
      ->check(CLI::IsMember({"name", "key32", "key16"}));
  ls_app->add_flag("--tracks", ls->tracks, "List a value's tracks instead of its sub-values");
  // The callback runs during parsing and just stores the action; the work is done when cli.action
  // is called. Capturing ls by value keeps the arguments alive until then.
  ls_app->callback([&cli, ls] { cli.action = [ls] { return run_ls(*ls); }; });

  // first holds the catalogue folder and second the item reference, in the order run_show takes
  // them.
  auto show = std::make_shared<std::pair<std::string, std::string>>();
  CLI::App* show_app = app.add_subcommand("show", "An item's properties, path and image");
  show_app->add_option("DB_FOLDER", show->first, "Catalogue folder")->required();
  show_app->add_option("ITEM", show->second, "Path, id or value")->required();
  show_app->callback(
      [&cli, show] { cli.action = [show] { return run_show(show->first, show->second); }; });

  auto status = std::make_shared<std::string>();
  CLI::App* status_app = app.add_subcommand("status", "The catalogue's status word (TUNEX_status)");
  status_app->add_option("DB_FOLDER", *status, "Catalogue folder")->required();
  status_app->callback([&cli, status] { cli.action = [status] { return run_status(*status); }; });

  auto playinfo = std::make_shared<PlayinfoArgs>();
  CLI::App* playinfo_app =
      app.add_subcommand("playinfo", "Print the play counter; --set N sets it, --played adds 1");
  playinfo_app->add_option("DB_FOLDER", playinfo->db, "Catalogue folder")->required();
  playinfo_app->add_flag("--played", playinfo->played, "Count one play (TUNEX_update_playinfo)");
  playinfo_app->add_option("--set", playinfo->set, "Set the counter (TUNEX_update_playinfo_count)");
  playinfo_app->callback(
      [&cli, playinfo] { cli.action = [playinfo] { return run_playinfo(*playinfo); }; });
}

}  // namespace tunex::tool
