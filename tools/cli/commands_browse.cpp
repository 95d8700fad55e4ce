// ls, show, status and playinfo: reading the catalogue as the player does.
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "host/browse.h"
#include "host/items.h"
#include "host/listing.h"
#include "host/results.h"
#include "host/session.h"
#include "inspection/catalogue_files.h"
#include "music/music_folder.h"
#include "text/ids.h"
#include "text/output.h"
#include "text/quantities.h"
#include "text/text.h"

namespace tunex::tool {
namespace {

// The values of a category tree level by level: `group` is the bit that asks
// a value for its tracks instead of its sub-values; the deepest level always
// lists tracks.
struct ByView {
  // The value of --by that selects this view.
  const char* name;
  // A kind in the top byte with index 0, which stands for the whole list of that kind.
  ItemId root;
  // Entry n - 1 applies once n names are given, so the size is also the most names the view takes;
  // 0 marks the deepest level.
  std::vector<int> group;  // per level below the root
};

// Genres go three levels deep, by artist and then album. A view with an empty `group` takes no
// names at all.
const ByView kByViews[] = {
    {"genre", KIND_TOP << 24, {LIST_GROUP_TOP, LIST_GROUP_TOP_MID, 0}},
    {"artist", KIND_MID << 24, {LIST_GROUP_MID, 0}},
    {"album", KIND_LOW << 24, {0}},
    {"playlist", KIND_PLAYLIST << 24, {0}},
    {"bookmarks", KIND_BOOKMARKS << 24, {}},
    {"recycle", KIND_RECYCLE << 24, {}},
    {"tracks", KIND_TRACK << 24, {}},
};

// How a listing can be ordered. A listing sorted by name is sorted here, by
// the name it shows; the other orders are the library's own lists.
struct Order {
  // Matched against the --order option.
  const char* name;
  int flag;  // the order bit asked of TUNEX_open_folder
  // The wording for people; `name` is the short form.
  const char* text;
  bool sorted_here;
};

// Asks the library for the same list as kByFile; the difference is that this one is sorted again
// afterwards, by the name shown.
const Order kByName{"name", LIST_ORDER_NAME, "by name", true};
const Order kByFile{"file", LIST_ORDER_NAME, "by file name, as the player lists them", false};
const Order kByKey32{"key32", LIST_ORDER_KEY32, "by key32 (album order)", false};
const Order kByKey16{"key16", LIST_ORDER_KEY16, "by key16 (track number)", false};
// This order and kAsAdded keep the sequence in which the library returns the list, so sorting here
// would destroy them.
const Order kInPlaylist{"playlist", LIST_ORDER_NAME, "in playlist order", false};
const Order kAsAdded{"added", LIST_ORDER_NAME, "in the order added", false};

// The orders of each kind of listing; the first is its default.
const std::vector<const Order*> kItemOrders = {&kByName, &kByFile, &kByKey32, &kByKey16};
// Genres, artists, albums and the list of playlists.
const std::vector<const Order*> kValueOrders = {&kByName};
const std::vector<const Order*> kPlaylistOrders = {&kInPlaylist, &kByName};
// For the bookmarks and the recycle list.
const std::vector<const Order*> kAddedOrders = {&kAsAdded, &kByName};

// Picks the order called `name` from those a listing allows. An empty name takes the first, so
// `orders` must not be empty. The result refers to a constant of this file and stays valid.
const Order& choose_order(const std::vector<const Order*>& orders, const std::string& name,
                          const std::string& what) {
  if (name.empty()) return *orders.front();
  std::string names;
  for (const Order* order : orders) {
    if (name == order->name) return *order;
    // Gathers the names passed over, so the list is complete when the loop ends without a match.
    names += std::string(names.empty() ? "" : ", ") + order->name;
  }
  // For genres, --order key16 fails with "it takes name".
  throw UsageError("--order " + name + " does not apply to " + what + "; it takes " + names);
}

// Zeroed first, so that units the library does not write read as the end of the text.
std::string name_of(int db, ItemId id) {
  uint16_t name[kPathUnits] = {};
  require(TUNEX_get_name(db, id, name), "TUNEX_get_name");
  return field_utf8(name, kPathUnits);
}

// The words and JSON that say what a listing lists: a whole list by its
// plural, a folder by its path, anything else by kind, id and name.
void describe(int db, ItemId view, Listing& listing) {
  static const std::pair<uint32_t, const char*> kWholeLists[] = {
      {KIND_FOLDER, "top level"},     {KIND_TOP, "genres"},         {KIND_MID, "artists"},
      {KIND_LOW, "albums"},           {KIND_PLAYLIST, "playlists"}, {KIND_BOOKMARKS, "bookmarks"},
      {KIND_RECYCLE, "recycle list"}, {KIND_TRACK, "all tracks"}};
  std::string name;
  // Index 0 is a whole list; it has no name of its own, and the JSON then holds an empty one.
  if (index_part(view) == 0) {
    for (const auto& [kind, words] : kWholeLists) {
      if (kind == kind_of(view)) listing.what = words;
    }
  } else {
    // A folder is told by its full path, since its bare name would not say where it is.
    name = kind_of(view) == KIND_FOLDER ? item_path(db, view) : name_of(db, view);
    listing.what = kind_name(kind_of(view)) + ' ' + id_text(view) + ' ' + name;
  }
  listing.subject["view"] = {
      {"id", id_json(view)}, {"kind", kind_name(kind_of(view))}, {"name", name}};
}

// `names` holds one PATH without --by and the value names with it; an empty `by` means the option
// was not given.
struct LsArgs {
  std::string db;
  std::vector<std::string> names;
  std::string by;
  std::string order;
  bool tracks = false;
  bool json = false;
};

// Call it after the items are filled in, because sorting happens here.
void set_order(Listing& listing, const Order& order) {
  listing.order = order.name;
  listing.order_text = order.text;
  if (order.sorted_here) sort_by_name(listing.items);
}

// ls PATH: a folder's contents, or the item itself.
Listing folder_listing(int db, const LsArgs& args) {
  if (args.names.size() > 1) throw UsageError("ls takes one PATH without --by");
  // Folder kind with index 0 is the top level, the view used when no PATH is given.
  ItemId folder = KIND_FOLDER << 24;
  if (!args.names.empty()) folder = resolve_live(db, args.names[0]);
  // A PATH that leads to the root item lists the same top-level view.
  if (folder == ROOT_ID) folder = KIND_FOLDER << 24;
  // Chosen before the items are read because the order's flag goes into the query; an order that
  // does not apply is refused even when PATH is a single track.
  const Order& order = choose_order(kItemOrders, args.order, "a folder");
  Listing listing;
  describe(db, folder, listing);
  // Anything but a folder is listed as a single entry, itself.
  if (kind_of(folder) != KIND_FOLDER) {
    listing.items = {{folder, 0, name_of(db, folder)}};
  } else {
    listing.items = list_view(db, folder, order.flag);
  }
  set_order(listing, order);
  return listing;
}

// ls --by VIEW NAMES...: drills down from the view's whole list through the
// named values; the deepest level, or --tracks, lists tracks.
Listing by_listing(int db, const LsArgs& args) {
  // Cannot stay null: the parser accepts only the names in kByViews, and run_ls() comes here only
  // when --by is given.
  const ByView* by = nullptr;
  for (const ByView& view : kByViews) {
    if (args.by == view.name) by = &view;
  }
  // The limit is 3 for genre, 2 for artist, 1 for album and playlist, and 0 for the rest.
  if (args.names.size() > by->group.size()) {
    throw UsageError("--by " + args.by + " takes at most " + std::to_string(by->group.size()) +
                     " NAMEs");
  }
  ItemId view = by->root;
  // Each value found becomes the view in which the next name is looked up, so the names must run
  // from the outermost level inwards.
  for (const std::string& name : args.names) view = find_named(db, view, LIST_ORDER_NAME, name);
  const size_t level = args.names.size();
  // With --by genre and one name, group[0] is not 0, so artists are listed unless --tracks is
  // given. With --by album and one name, group[0] is 0 and tracks are listed. Without names, only
  // the view of all tracks lists tracks.
  const bool tracks = (level > 0 && (by->group[level - 1] == 0 || args.tracks)) ||
                      (level == 0 && view == (KIND_TRACK << 24));
  const std::vector<const Order*>* orders = tracks ? &kItemOrders : &kValueOrders;
  // The members of a playlist are tracks too, but they have an order of their own, so this
  // overrides the choice above.
  if (args.by == "playlist" && level > 0) orders = &kPlaylistOrders;
  if (args.by == "bookmarks" || args.by == "recycle") orders = &kAddedOrders;
  Listing listing;
  describe(db, view, listing);
  // Without the prefix, a value's tracks would be announced just like its sub-values.
  if (tracks && level > 0) listing.what = "tracks of " + listing.what;
  const Order& order = choose_order(*orders, args.order, listing.what);
  // Without names there is no level to index, and for --by tracks the vector is empty, so the test
  // on `level` must come first.
  const int group = level > 0 && tracks ? by->group[level - 1] : 0;
  // Without the group bit the library is asked for sub-values. The orders allowed for such lists
  // all use LIST_ORDER_NAME, so passing it directly loses nothing.
  listing.items = list_view(db, view, tracks ? order.flag | group : LIST_ORDER_NAME);
  set_order(listing, order);
  return listing;
}

int run_ls(const LsArgs& args) {
  // Looked at before opening, so that the error can suggest a catalogue found nearby; if there is
  // none, opening goes ahead and reports its own failure.
  if (!holds_catalogue(args.db)) {
    if (const std::optional<std::filesystem::path> meant = catalogue_near(args.db)) {
      throw std::runtime_error("no catalogue in " + args.db + "; did you mean " + meant->string() +
                               "?");
    }
  }
  const Catalogue catalogue(args.db, false);
  // An empty `by` means that the names are a path.
  Listing listing =
      args.by.empty() ? folder_listing(catalogue.db(), args) : by_listing(catalogue.db(), args);
  // Must precede the next line, where both forms of the output are built from the listing.
  listing.memberships = count_memberships(catalogue.db());
  write_output(args.json, listing_text(listing), listing_json(listing));
  return 0;
}

// The fields that show and status print, in order: the text of each and its
// JSON value.
class Fields {
 public:
  // Keeps text and JSON in step: one call appends a line to the first and sets a key of the
  // second.
  void add(const char* label, const std::string& text, Json value) {
    add_text(label, text);
    add_json(label, std::move(value));
  }
  void add(const char* label, const std::string& text) { add(label, text, text); }
  void add(const char* label, uint32_t number) { add(label, std::to_string(number), number); }
  // A field of the text only, or of the JSON only.
  void add_text(const char* label, const std::string& text) {
    // Pads labels to nine characters plus a space, so values line up from the eleventh column.
    // More than 15 characters would be cut, which the long keys such as playlist_entries avoid by
    // being JSON only.
    char line[16];
    std::snprintf(line, sizeof line, "%-9s ", label);
    text_ += line + text + '\n';
  }
  // Setting a key again replaces its value, whereas text lines pile up.
  void add_json(const char* key, Json value) { json_[key] = std::move(value); }
  const std::string& text() const { return text_; }
  const Json& json() const { return json_; }

 private:
  std::string text_;
  // Starts as an object, so that it reads as {} and not null before the first field.
  Json json_ = Json::object();
};

// A path query's answer: "(none)" and null for an item without one.
void add_path(Fields& fields, const char* label, int result, const uint16_t* path) {
  // Here this result means that the item has no such path, so it must be caught before require()
  // sees it.
  if (result == TUNEX_E_ARGUMENT) {
    fields.add(label, "(none)", nullptr);
    return;
  }
  const std::string text = field_utf8(path, kPathUnits);
  // What did fit is still shown. One unit of the buffer is left for the terminator, hence the - 1;
  // the note about the cut appears in the text only.
  if (result == TUNEX_E_PATH_TOO_LONG) {
    fields.add(label, text + " (cut at " + std::to_string(kPathUnits - 1) + " units)", text);
    return;
  }
  // Results other than the two handled above are judged here, before the path is printed.
  require(result, "path query");
  fields.add(label, text);
}

struct ShowArgs {
  std::string db;
  std::string item;
  bool json = false;
  // Changes the text form only; the JSON has both kinds of value anyway.
  bool raw = false;
};

// show's fields of a record: the JSON has the stored numbers and what they
// mean side by side; the text what they mean, or with --raw the numbers.
class RecordFields {
 public:
  RecordFields(Fields& fields, bool raw) : fields_(fields), raw_(raw) {}
  // For a number as the record holds it: always in the JSON, in the text only with --raw.
  void stored(const char* key, const std::string& text, Json value) {
    fields_.add_json(key, std::move(value));
    if (raw_) fields_.add_text(key, text);
  }
  void stored(const char* key, uint32_t value) { stored(key, std::to_string(value), value); }
  // The counterpart of stored(): its text line appears only without --raw. The label is for the
  // text and the key for the JSON, as with "bit rate" and bit_rate.
  void meant(const char* label, const char* key, const std::string& text, Json value) {
    fields_.add_json(key, std::move(value));
    if (!raw_) fields_.add_text(label, text);
  }
  // A number the scan stores as 0 when the file does not tell it.
  void meant(const char* label, const char* key, uint32_t value, const std::string& text) {
    // An unknown number prints as "-" and is null in the JSON, so readers can tell it from a real
    // value.
    if (value == 0) {
      meant(label, key, "-", nullptr);
    } else {
      meant(label, key, text, value);
    }
  }
  bool raw() const { return raw_; }

 private:
  // Borrowed, so the Fields object must outlive this one.
  Fields& fields_;
  bool raw_;
};

// Writes through `record` where the output depends on --raw and straight to `fields` where it does
// not.
void add_track_fields(ItemId id, const PropatyView& view, uint32_t playlists, RecordFields& record,
                      Fields& fields) {
  fields.add("genre", field_utf8(view.top_name, kCategoryUnits));
  fields.add("artist", field_utf8(view.mid_name, kCategoryUnits));
  fields.add("album", field_utf8(view.low_name, kCategoryUnits));
  record.stored("key16", view.key16);
  // Stored under plain keys here; the lines below give them meaning: size, modification time,
  // length in ms, bit rate, sample rate and year, in that order.
  const std::pair<const char*, uint32_t> extras[] = {
      {"extra1", view.extra1}, {"extra2", view.extra2}, {"extra3", view.extra3},
      {"extra4", view.extra4}, {"extra5", view.extra5}, {"extra6", view.extra6}};
  for (const auto& [key, value] : extras) record.stored(key, value);
  // What the scan stores: the album order year * 10000 + disc * 1000 + track.
  const uint32_t disc = view.key32 / 1000 % 10;
  record.meant("year", "year", view.extra6, std::to_string(view.extra6));
  // The disc is the fourth digit from the right of key32: 20082001 / 1000 is 20082, and % 10
  // leaves 2.
  record.meant("disc", "disc", disc, std::to_string(disc));
  record.meant("track", "track", view.key16, std::to_string(view.key16));
  // Written out because the JSON value is text as well, such as "4:05" for 245000, and the number
  // overload would put the raw number there.
  if (view.extra3 == 0) {
    record.meant("length", "length", "-", nullptr);
  } else {
    record.meant("length", "length", minutes_seconds(view.extra3), minutes_seconds(view.extra3));
  }
  record.meant("bit rate", "bit_rate", view.extra4, std::to_string(view.extra4) + " kbit/s");
  record.meant("sampling", "sample_rate", view.extra5, std::to_string(view.extra5) + " Hz");
  // Size and time do not use the overload that turns 0 into "-", so an empty file shows "0 bytes".
  record.meant("size", "size", std::to_string(view.extra1) + " bytes", view.extra1);
  record.meant("modified", "modified", iso_time(view.extra2), iso_time(view.extra2));
  char word[16];
  // Two characters of prefix, eight digits and the terminator take 11 of the 16 bytes.
  std::snprintf(word, sizeof word, "0x%08X", static_cast<unsigned>(view.marks));
  // Text only: the JSON gets the separate flags below in place of the word.
  fields.add_text("marks", record.raw() ? word : marks_text(view.marks, playlists));
  // Borrows the flags that item_json() derives from the marks. The name is left empty because only
  // the four keys below are copied, and each of them must exist in its result.
  const Json marks = item_json({id, view.marks, ""}, playlists);
  for (const char* flag : {"bookmarked", "recycled", "playlist_entries", "playlists"}) {
    fields.add_json(flag, marks[flag]);
  }
}

// For folders, tracks and images, the kinds for which run_show() calls it. The path comes first,
// followed by the fields they share and then those of the kind.
void add_file_fields(int db, ItemId id, bool raw, Fields& fields) {
  uint16_t path[kPathUnits] = {};
  add_path(fields, "path", TUNEX_get_path(db, id, path), path);
  PropatyView view{};
  require(TUNEX_get_propaty_file(db, id, &view), "TUNEX_get_propaty_file");
  fields.add("file", field_utf8(view.name, kNameUnits));
  RecordFields record(fields, raw);
  const uint32_t kind = kind_of(id);
  const std::string title = field_utf8(view.title, kTitleUnits);
  // An image's title is treated as a stored value, so the text shows it only with --raw.
  if (kind == KIND_IMAGE) {
    record.stored("title", title, title);
  } else {
    fields.add("title", title);
  }
  record.stored("key32", view.key32);
  // For an image key32 holds the size in bytes, so the same number appears under both names.
  if (kind == KIND_IMAGE) {
    record.meant("size", "size", std::to_string(view.key32) + " bytes", view.key32);
  }
  if (kind == KIND_TRACK) {
    const Memberships memberships = count_memberships(db);
    // A track without an entry is in no playlist and counts as 0.
    const auto found = memberships.find(id);
    add_track_fields(id, view, found == memberships.end() ? 0 : found->second, record, fields);
  }
}

int run_show(const ShowArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  const ItemId id = resolve_live(db, args.item);
  const uint32_t kind = kind_of(id);
  Fields fields;
  fields.add("id", id_text(id), id_json(id));
  fields.add("kind", kind_name(kind));
  // The bookmarks and the recycle list are single lists without a name, so their output ends after
  // id and kind.
  if (kind != KIND_BOOKMARKS && kind != KIND_RECYCLE) {
    fields.add("name", name_of(db, id));
    // Genres, artists, albums and playlists skip this and go on to the image below.
    if (kind == KIND_FOLDER || kind == KIND_TRACK || kind == KIND_IMAGE) {
      add_file_fields(db, id, args.raw, fields);
    }
    // Asked for tracks, category values and playlists; one without an image prints "(none)".
    if (kind != KIND_FOLDER && kind != KIND_IMAGE) {
      uint16_t path[kPathUnits] = {};
      add_path(fields, "image", TUNEX_get_image(db, id, path), path);
    }
  }
  write_output(args.json, fields.text(), fields.json());
  return 0;
}

// Both library values are read before any field is added, so a failed call leaves no partial
// output.
int run_status(const FolderArgs& args) {
  const Catalogue catalogue(args.db, false);
  uint16_t status = 0;
  require(TUNEX_status(catalogue.db(), &status), "TUNEX_status");
  int play_count = 0;
  require(TUNEX_get_playinfo(catalogue.db(), &play_count), "TUNEX_get_playinfo");
  Fields fields;
  fields.add("folder", catalogue_folder(args.db));
  fields.add("status", std::to_string(status) + (status == 0 ? " (as this library writes it)" : ""),
             status);
  Json files = Json::object();
  std::string sizes;
  for (const char* name : kTableFileNames) {
    // This overload throws if the file cannot be read, so a missing table file ends the command
    // with an error.
    const uintmax_t bytes = std::filesystem::file_size(std::filesystem::path(args.db) / name);
    // The JSON keeps one number per file, while the text joins them on a single line.
    files[name] = bytes;
    sizes += std::string(sizes.empty() ? "" : ", ") + name + ' ' + std::to_string(bytes);
  }
  fields.add("files", sizes + " bytes", files);
  fields.add("played", std::to_string(play_count), play_count);
  write_output(args.json, fields.text(), fields.json());
  return 0;
}

struct PlayinfoArgs {
  std::string db;
  bool played = false;
  // Optional, so that --set 0 differs from no --set.
  std::optional<int> set;
};

int run_playinfo(const PlayinfoArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  // Setting comes before counting, so --set 5 --played ends at 6.
  if (args.set) require(TUNEX_update_playinfo_count(db, *args.set), "TUNEX_update_playinfo_count");
  if (args.played) require(TUNEX_update_playinfo(db), "TUNEX_update_playinfo");
  // Reached only after a change, so simply printing the counter does not ask for an update.
  if (args.set || args.played) catalogue.update();
  int count = 0;
  // Read back from the library, so the output is the count it now holds.
  require(TUNEX_get_playinfo(db, &count), "TUNEX_get_playinfo");
  write_out(std::to_string(count) + '\n');
  return 0;
}

}  // namespace

// Each command's arguments live in a shared object: the options write into it during parsing, and
// the stored action keeps it alive until it runs.
void add_browse_commands(CLI::App& app, Cli& cli) {
  auto ls = std::make_shared<LsArgs>();
  CLI::App* ls_app = app.add_subcommand(
      "ls",
      "List a folder (PATH, default the top), or with --by a category, playlist or list; "
      "NAMEs drill down into values (--by genre NAME ARTIST ALBUM, --by artist NAME ALBUM, "
      "--by album NAME, --by playlist NAME)");
  ls_app->add_option("DB_FOLDER", ls->db, "Catalogue folder")->required();
  ls_app->add_option("PATH_OR_NAMES", ls->names, "Folder path, or the value names with --by");
  // Taken from kByViews, so the parser and by_listing() accept the same names.
  std::vector<std::string> by_names;
  for (const ByView& view : kByViews) by_names.push_back(view.name);
  ls_app->add_option("--by", ls->by, "View")->check(CLI::IsMember(by_names));
  // The check lets through any order that some listing knows; whether it suits the chosen listing
  // is known only later, in choose_order().
  ls_app
      ->add_option("--order", ls->order,
                   "name (the default: by the name shown), file, key32 or key16; the members of "
                   "a playlist also playlist (their default), bookmarks and recycle list added "
                   "(theirs); category values go by name")
      ->check(CLI::IsMember({"name", "file", "key32", "key16", "playlist", "added"}));
  ls_app->add_flag("--tracks", ls->tracks, "List a value's tracks instead of its sub-values");
  ls_app->add_flag("--json", ls->json, "As one JSON document");
  // The callback runs during parsing and only stores the work. It holds `cli` by reference, so
  // that object must outlive the parsing.
  ls_app->callback([&cli, ls] { cli.action = [ls] { return run_ls(*ls); }; });

  auto show = std::make_shared<ShowArgs>();
  CLI::App* show_app = app.add_subcommand(
      "show",
      "An item's properties, path and image; of a track also its year, disc, track number, "
      "length (m:ss), bit rate, sample rate, size and modification time (ISO 8601, UTC)");
  show_app->add_option("DB_FOLDER", show->db, "Catalogue folder")->required();
  show_app->add_option("ITEM", show->item, "Path, id or value")->required();
  show_app->add_flag("--json", show->json,
                     "As one JSON document, with the stored numbers beside what they mean");
  show_app->add_flag("--raw", show->raw,
                     "The stored numbers (key32, key16, extra1..extra6, the marks word) instead "
                     "of what they mean");
  show_app->callback([&cli, show] { cli.action = [show] { return run_show(*show); }; });

  add_folder_command(app, cli, "status",
                     "The catalogue's status word (TUNEX_status), its files and the play counter",
                     run_status);

  auto playinfo = std::make_shared<PlayinfoArgs>();
  CLI::App* playinfo_app =
      app.add_subcommand("playinfo", "Print the play counter; --set N sets it, --played adds 1");
  playinfo_app->add_option("DB_FOLDER", playinfo->db, "Catalogue folder")->required();
  playinfo_app->add_flag("--played", playinfo->played, "Count one play (TUNEX_update_playinfo)");
  // Works together with --played; run_playinfo() fixes which goes first, whatever their order on
  // the command line.
  playinfo_app->add_option("--set", playinfo->set, "Set the counter (TUNEX_update_playinfo_count)");
  playinfo_app->callback(
      [&cli, playinfo] { cli.action = [playinfo] { return run_playinfo(*playinfo); }; });
}

}  // namespace tunex::tool
