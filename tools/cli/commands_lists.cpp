// playlist, bookmark and recycle: the lists that the host keeps by hand;
// playlists also to and from m3u8 files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "host/browse.h"
#include "host/items.h"
#include "host/m3u8.h"
#include "host/results.h"
#include "host/session.h"
#include "inspection/names.h"
#include "text/ids.h"
#include "text/output.h"
#include "text/text.h"

namespace tunex::tool {
namespace {

// A FILE of "-" is standard output or standard input.
constexpr std::string_view kStandardStream = "-";

// Registers the playlist, bookmark and recycle subcommands and runs them. Each subcommand has its
// own ListArgs, which the parser fills; add_sub leaves a closure in cli.action, to be run once
// parsing is over. A run function opens a Catalogue, turns names, paths and ids into ItemIds and
// makes its library call through require(); those that edit then call catalogue.update() to write
// the change back. Filling a playlist goes through target_playlist and store_playlist, which reach
// an existing one by its stored name. Bookmark and recycle share their functions, driven by the
// kMarkLists table.
struct ListArgs {
  std::string db;
  // The playlist to delete, rename, edit or export, as a name or an id; playlist_id resolves it.
  std::string playlist;
  // For add, set, new and import this may be a name or an id, told apart by target_playlist. For
  // rename it is the new name itself and is not parsed as an id.
  std::string name;
  // Tracks to put in, except under the rm of a mark list, where they are the entries to take out.
  std::vector<std::string> tracks;
  // Filled by --remove of playlist edit alone.
  std::vector<std::string> removed;
  std::string file;   // export, import
  std::string music;  // export, import: the music folder
  bool absolute = false;
  bool force = false;
};

// A playlist name in a buffer of the size the library reads, and a NUL.
struct PlaylistName {
  // The limit given to put_field leaves out the extra unit, so a name that fills the field still
  // ends in the NUL that the array was initialised with.
  explicit PlaylistName(const std::string& utf8) {
    put_field(units, kAttributeNameUnits, utf8_to_utf16(utf8));
  }
  uint16_t units[kAttributeNameUnits + 1] = {};
};

// Text that parses as an id is taken as one and is not looked up as a name. Such an id is returned
// without a check that a playlist has it, which is where this differs from target_playlist. The
// kind sits in the top byte of an id, so the kind with index 0 stands for the container that lists
// the playlists.
ItemId playlist_id(int db, const std::string& reference) {
  if (const std::optional<ItemId> id = parse_id(reference)) return *id;
  return find_named(db, KIND_PLAYLIST << 24, LIST_ORDER_NAME, reference);
}

// The playlist that a command is to fill: the live one that `reference` (a
// name or an id) names, with the name it is stored under, or else a new one
// of that name.
struct Target {
  // Empty when the playlist is still to be made.
  std::optional<ItemId> existing;
  std::string name;
};

// Store_playlist addresses a playlist by name, so a reference given as an id has to be turned into
// the name the catalogue holds for it. An id that no playlist has is an error, since it offers no
// name to make a new one from; an unknown name is simply the name of the new playlist.
Target target_playlist(int db, const std::string& reference) {
  std::optional<ItemId> existing;
  if (const std::optional<ItemId> id = parse_id(reference)) {
    // A well-formed id may belong to nothing, so it counts only when the list of playlists really
    // holds it.
    for (const ListedItem& item : list_view(db, KIND_PLAYLIST << 24, LIST_ORDER_NAME)) {
      if (item.id == *id) existing = id;
    }
    if (!existing) throw std::runtime_error("no playlist " + reference);
  } else {
    existing = named_item(db, KIND_PLAYLIST << 24, LIST_ORDER_NAME, reference);
    if (!existing) return {std::nullopt, reference};
  }
  // The name is read back even when the reference was a name, so that later messages and the store
  // use the stored spelling, not the one typed.
  uint16_t units[kPathUnits] = {};
  require(TUNEX_get_name(db, *existing, units), "TUNEX_get_name");
  return {existing, field_utf8(units, kPathUnits)};
}

// Every track a playlist or list command takes from the command line comes
// through here, resolved before anything changes, so that one that names no
// track leaves the catalogue as it was.
std::vector<ItemId> track_ids(int db, const std::vector<std::string>& references) {
  std::vector<ItemId> ids;
  for (const std::string& reference : references) ids.push_back(resolve_track(db, reference));
  return ids;
}

// Gives playlist `name` exactly `members` (a playlist of that name keeps its
// id, and with it its image link) and writes the catalogue back.
ItemId store_playlist(const Catalogue& catalogue, const std::string& name,
                      const std::vector<ItemId>& members) {
  const PlaylistName stored(name);
  ItemId id = 0;
  // The count and the pointer describe the same vector, which the call only reads; the id of the
  // playlist, new or kept, comes back through the last argument.
  require(TUNEX_add_playlist(catalogue.db(), stored.units, static_cast<int>(members.size()),
                             members.data(), &id),
          "TUNEX_add_playlist");
  // Reached only when the call succeeded, as require() throws otherwise.
  catalogue.update();
  return id;
}

// The modes differ only when the playlist exists already; without one, all three make it from the
// given tracks.
enum class Fill { kAppend, kReplace, kNew };

// Builds the full member list first and stores it in one call. With a playlist of A and B and the
// argument C, kAppend stores A, B, C, kReplace stores C alone, and kNew throws before anything is
// stored. With no TRACK at all, kReplace stores an empty member list.
int run_playlist_fill(const ListArgs& args, Fill fill) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  const Target target = target_playlist(db, args.name);
  if (target.existing && fill == Fill::kNew) {
    throw std::runtime_error("a playlist " + target.name + " exists (" + id_text(*target.existing) +
                             "); playlist add appends to it, playlist set replaces its members");
  }
  std::vector<ItemId> members;
  // The store replaces the whole member list, so appending has to carry the present members over;
  // leaving this out would turn add into set.
  if (target.existing && fill == Fill::kAppend) {
    for (const ListedItem& member : list_view(db, *target.existing, LIST_ORDER_NAME)) {
      members.push_back(member.id);
    }
  }
  // The new tracks follow the old ones in the order of the command line. Duplicates are not
  // filtered out here.
  const std::vector<ItemId> added = track_ids(db, args.tracks);
  members.insert(members.end(), added.begin(), added.end());
  std::printf("%s\n", id_text(store_playlist(catalogue, target.name, members)).c_str());
  return 0;
}

int run_playlist_rm(const ListArgs& args) {
  const Catalogue catalogue(args.db, false);
  // The playlist is resolved inside the call's arguments, so a reference that cannot be resolved
  // throws before the delete is made.
  require(TUNEX_delete_playlist(catalogue.db(), playlist_id(catalogue.db(), args.playlist)),
          "TUNEX_delete_playlist");
  catalogue.update();
  return 0;
}

int run_playlist_rename(const ListArgs& args) {
  const Catalogue catalogue(args.db, false);
  // The new name is put into its fixed-size buffer here and has to stay alive until the call below
  // has read it.
  const PlaylistName name(args.name);
  require(
      TUNEX_rename_playlist(catalogue.db(), playlist_id(catalogue.db(), args.playlist), name.units),
      "TUNEX_rename_playlist");
  catalogue.update();
  return 0;
}

// Reads the status that the library left in an edit. The two expected refusals are tested before
// the general nonzero case, which would otherwise report them as failures; with status 0 the
// operation code tells an addition (1) from a removal.
const char* edit_outcome(const PlaylistEdit& edit) {
  if (edit.status == TUNEX_E_DUPLICATE) return "already a member";
  if (edit.status == TUNEX_E_NOT_FOUND) return "not a member";
  if (edit.status != 0) return "failed";
  return edit.operation == 1 ? "added" : "removed";
}

// Sends all additions and removals in one library call and then reports on each. A refused edit
// shows in its line of output and does not alter the exit status, which is 0 once the call as a
// whole succeeded.
int run_playlist_edit(const ListArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  std::vector<PlaylistEdit> edits;
  // Runs parallel to edits: references[i] is the text from which edits[i] was made, kept for the
  // report. With --add A --add B --remove C, both hold A, B, C in that order, with operations 1,
  // 1, 2. Both are extended in each pass of the loop below, and must stay in step.
  std::vector<std::string> references;
  for (const auto& [list, operation] : {std::pair{&args.tracks, 1}, std::pair{&args.removed, 2}}) {
    // An entry is taken out by the id as written, so that one made before
    // ids were checked can still go.
    for (const std::string& reference : *list) {
      const ItemId id = operation == 1 ? resolve_track(db, reference) : resolve_item(db, reference);
      edits.push_back({id, 0, static_cast<uint16_t>(operation), 0});
    }
    references.insert(references.end(), list->begin(), list->end());
  }
  // The edits are passed as writable memory because the library sets their status fields, which
  // edit_outcome reads afterwards.
  require(TUNEX_update_playlist(db, playlist_id(db, args.playlist),
                                static_cast<uint32_t>(edits.size()), edits.data()),
          "TUNEX_update_playlist");
  catalogue.update();
  // Printed after the update, so that nothing is reported as done when writing back fails.
  for (size_t i = 0; i < edits.size(); ++i) {
    std::printf("%s: %s\n", references[i].c_str(), edit_outcome(edits[i]));
  }
  return 0;
}

// Makes the whole text before it opens or writes any output, so that a playlist that cannot be
// resolved leaves no file behind and prints nothing.
int run_playlist_export(const ListArgs& args) {
  const Catalogue catalogue(args.db, false);
  // Stays empty without --absolute, which makes m3u8_text write relative paths; --music is then
  // not consulted.
  std::optional<std::filesystem::path> root;
  if (args.absolute) {
    root = music_folder(args.db, args.music);
    if (!root) throw UsageError("--absolute needs the music folder: --music DIR");
  }
  const std::string text =
      m3u8_text(catalogue.db(), playlist_id(catalogue.db(), args.playlist), root);
  // No FILE and a FILE of "-" mean the same.
  if (args.file.empty() || args.file == kStandardStream) {
    write_out(text);
  } else {
    // A false result means that the file was there and --force was not given.
    if (!write_new_file(args.file, text, args.force)) {
      throw std::runtime_error(args.file + " exists; --force replaces it");
    }
  }
  return 0;
}

// A playlist of that name is given the file's members in place: it keeps
// its id, and with it its image link.
int run_playlist_import(const ListArgs& args) {
  // Settled before any input is read: standard input has no file name from which a playlist name
  // could be taken.
  const bool standard_input = args.file == kStandardStream;
  if (standard_input && args.name.empty()) {
    throw UsageError("a playlist read from standard input needs a NAME");
  }
  // Read before the catalogue is held: the program writing standard input
  // may be one that holds it, such as a playlist export.
  std::ifstream file;
  if (!standard_input) {
    // Binary mode keeps the bytes as they are, since the encoding is worked out later from them
    // and the file's name.
    file.open(args.file, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + args.file);
  }
  std::istream& in = standard_input ? std::cin : file;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the input sets other flags than bad(), so only a real read error ends the
  // import here, not an empty file.
  if (in.bad()) throw std::runtime_error("cannot read " + args.file);
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  const M3u8Import entries = resolve_m3u8(db, bytes, args.file, music_folder(args.db, args.music));
  // Without NAME, mixes/Road.m3u8 fills the playlist Road. The stem goes through the same lookup
  // as a typed name, so one that parses as an id is taken as an id.
  const Target target = target_playlist(
      db, args.name.empty() ? std::filesystem::path(args.file).stem().string() : args.name);
  const std::string where = standard_input ? "standard input" : args.file;
  for (const std::string& missing : entries.missing) {
    std::fprintf(stderr, "tunex: %s:%s: not a track of the catalogue\n", where.c_str(),
                 missing.c_str());
  }
  for (const std::string& commented : entries.commented) {
    std::fprintf(stderr,
                 "tunex: %s:%s: a comment, though it names a track (write ./# to take it)\n",
                 where.c_str(), commented.c_str());
  }
  // A file none of whose entries is found was most likely read against the
  // wrong music folder, and one with no entries at all is most likely cut
  // short or not a playlist: neither empties a playlist.
  if (entries.members.empty() && (!entries.missing.empty() || target.existing)) {
    // Tells the two refusals apart: a file without entries, which is refused only when the
    // playlist exists, and a file whose entries all went unmatched, which is refused for a new
    // playlist too.
    const std::string why = entries.missing.empty()
                                ? where + " has no entry"
                                : "no entry of " + where + " is a track of the catalogue";
    throw std::runtime_error(why + "; " + target.name + " is left as it was");
  }
  // Members can be empty here only if nothing was reported missing and no such playlist existed;
  // an empty one is then made.
  const ItemId id = store_playlist(catalogue, target.name, entries.members);
  std::string report = id_text(id) + ' ' + target.name + ": " +
                       counted(entries.members.size(), "member", "members") + ", " +
                       counted(entries.missing.size(), "entry", "entries") + " not found";
  if (!entries.commented.empty()) {
    report += ", " + counted(entries.commented.size(), "comment", "comments") + " naming a track";
  }
  write_out(report + '\n');
  // The playlist has been stored by now in either case; the failure status tells a script that
  // some lines of the file were not taken.
  return entries.missing.empty() && entries.commented.empty() ? 0 : kFailureStatus;
}

// The bookmark and the recycle list work alike.
struct MarkList {
  const char* name;
  int (*insert)(int, ItemId);
  int (*remove)(int, ItemId);
  // The names of the two functions above, for the message when require() fails.
  const char* insert_call;
  const char* remove_call;
};

// The commands keep references to these entries in closures that run after registration has
// returned, so the table must have static storage.
const MarkList kMarkLists[] = {
    {"bookmark", TUNEX_insert_file_bookmark, TUNEX_delete_file_bookmark,
     "TUNEX_insert_file_bookmark", "TUNEX_delete_file_bookmark"},
    {"recycle", TUNEX_insert_file_recycle, TUNEX_delete_file_recycle, "TUNEX_insert_file_recycle",
     "TUNEX_delete_file_recycle"},
};

// An id to take out is taken as written, so that an entry which names no
// track (made before the tool refused such ids) can be taken out.
int run_mark(const MarkList& list, const ListArgs& args, bool insert) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  std::string text;
  if (insert) {
    // The ids are all resolved before the loop body first runs, so one bad track stops the command
    // before the first insert.
    for (const ItemId id : track_ids(db, args.tracks)) {
      const int result = list.insert(db, id);
      // A track already in the list is reported and passed over, so that the remaining ones are
      // still added; other errors end the command before update().
      if (result == TUNEX_E_DUPLICATE) {
        text += id_text(id) + ": already in the list\n";
        continue;
      }
      require(result, list.insert_call);
    }
  } else {
    for (const std::string& reference : args.tracks) {
      require(list.remove(db, resolve_item(db, reference)), list.remove_call);
    }
  }
  catalogue.update();
  // Held back until the update has succeeded; empty, and so no output, when no track was a
  // duplicate.
  write_out(text);
  return 0;
}

int run_mark_clear(const MarkList& list, const ListArgs& args) {
  const Catalogue catalogue(args.db, false);
  // The root id in place of a track makes the same remove call empty the whole list.
  require(list.remove(catalogue.db(), ROOT_ID), list.remove_call);
  catalogue.update();
  return 0;
}

// Binds the options to fields of *args, so the closures hold the shared pointer to keep those
// fields alive until the command has run. The caller adds further options to the returned command
// and must bind them to the same args. Run may be a plain function or a lambda that carries an
// extra choice, such as the fill mode.
template <typename Run>
CLI::App* add_sub(CLI::App& parent, Cli& cli, const char* name, const char* help,
                  std::shared_ptr<ListArgs> args, Run run) {
  CLI::App* sub = parent.add_subcommand(name, help);
  sub->add_option("DB_FOLDER", args->db, "Catalogue folder")->required();
  // The callback fires during parsing and only records the work; main runs it later, when the
  // library is set up.
  sub->callback([&cli, args, run] { cli.action = [args, run] { return run(*args); }; });
  return sub;
}

// The option writes into args during parsing, so args must be the object that the command's
// closure keeps alive.
void add_music_option(CLI::App& sub, ListArgs& args) {
  sub.add_option("--music", args.music,
                 "The music folder (default: the one that holds QXSYSTEM/MUSIC)");
}

void add_playlist_commands(CLI::App& app, Cli& cli) {
  CLI::App* playlist = app.add_subcommand(
      "playlist", "Make, edit and delete playlists; export and import them as m3u8");
  // A bare "playlist" is a usage error, as it names no action.
  playlist->require_subcommand(1);

  const struct {
    const char* name;
    const char* help;
    Fill fill;
  } fills[] = {
      {"add", "Append the TRACKs to playlist NAME, making it when there is none; prints its id",
       Fill::kAppend},
      {"set", "Give playlist NAME exactly the TRACKs, making it when there is none; prints its id",
       Fill::kReplace},
      {"new",
       "Make playlist NAME of the TRACKs, refused when one of that name exists; prints its id",
       Fill::kNew},
  };
  for (const auto& command : fills) {
    auto args = std::make_shared<ListArgs>();
    // Copied out because the table is local to this function and gone by the time the lambda runs.
    const Fill fill = command.fill;
    CLI::App* sub = add_sub(*playlist, cli, command.name, command.help, args,
                            [fill](const ListArgs& a) { return run_playlist_fill(a, fill); });
    sub->add_option("NAME", args->name, "Playlist name (cut to 32 units) or id")->required();
    sub->add_option("TRACK", args->tracks, "Path or id of a member");
  }

  auto rm = std::make_shared<ListArgs>();
  add_sub(*playlist, cli, "rm", "Delete a playlist", rm, run_playlist_rm)
      ->add_option("PLAYLIST", rm->playlist, "Name or id")
      ->required();

  auto rename = std::make_shared<ListArgs>();
  CLI::App* rename_app =
      add_sub(*playlist, cli, "rename", "Rename a playlist", rename, run_playlist_rename);
  rename_app->add_option("PLAYLIST", rename->playlist, "Name or id")->required();
  rename_app->add_option("NAME", rename->name, "New name")->required();

  auto edit = std::make_shared<ListArgs>();
  CLI::App* edit_app =
      add_sub(*playlist, cli, "edit", "Add and remove single tracks (TUNEX_update_playlist)", edit,
              run_playlist_edit);
  edit_app->add_option("PLAYLIST", edit->playlist, "Name or id")->required();
  edit_app->add_option("--add", edit->tracks, "Track to add");
  edit_app->add_option("--remove", edit->removed, "Track to remove");

  auto exported = std::make_shared<ListArgs>();
  CLI::App* export_app = add_sub(*playlist, cli, "export",
                                 "Write a playlist as an extended M3U file in UTF-8 (m3u8), to "
                                 "FILE or stdout; paths relative to the music folder, one that "
                                 "begins with # as ./#...",
                                 exported, run_playlist_export);
  export_app->add_option("PLAYLIST", exported->playlist, "Name or id")->required();
  export_app->add_option("FILE", exported->file,
                         "File to write (a new one unless --force); - for stdout");
  export_app->add_flag("--absolute", exported->absolute, "Absolute paths below the music folder");
  add_music_option(*export_app, *exported);
  export_app->add_flag("--force", exported->force, "Replace FILE when it exists");

  auto imported = std::make_shared<ListArgs>();
  CLI::App* import_app = add_sub(
      *playlist, cli, "import",
      "Make playlist NAME (default: the file's name) of the tracks an m3u or m3u8 FILE lists, "
      "or give an existing one those members in place; entries are paths or file:// URLs, "
      "matched ignoring letter case and how accents are composed; an .m3u file that is not "
      "UTF-8 is read as Windows-1252; reports the entries not found and the comment lines "
      "that name a track (exit status 1)",
      imported, run_playlist_import);
  import_app->add_option("FILE", imported->file, "m3u or m3u8 file; - for stdin (needs NAME)")
      ->required();
  import_app->add_option("NAME", imported->name, "Playlist name or id");
  add_music_option(*import_app, *imported);
}

// The list must outlive this call, since the lambdas capture it by reference; an entry of
// kMarkLists does.
void add_mark_commands(CLI::App& app, Cli& cli, const MarkList& list) {
  CLI::App* group = app.add_subcommand(
      list.name, std::string("Put tracks into the ") + list.name + " list and take them out");
  group->require_subcommand(1);
  for (const bool insert : {true, false}) {
    // Made anew in each pass, so that add and rm do not write into the same fields.
    auto args = std::make_shared<ListArgs>();
    add_sub(*group, cli, insert ? "add" : "rm",
            insert ? "Add tracks; anything else, an id whose index holds no track included, is "
                     "refused and nothing changed"
                   : "Remove tracks; an id is taken as written, so that an entry which names no "
                     "track can go",
            args, [&list, insert](const ListArgs& a) { return run_mark(list, a, insert); })
        ->add_option("TRACK", args->tracks, "Path or id")
        ->required();
  }
  add_sub(*group, cli, "clear", "Empty the list", std::make_shared<ListArgs>(),
          [&list](const ListArgs& a) { return run_mark_clear(list, a); });
}

}  // namespace

// Adds playlist first, then one command group for each entry of kMarkLists; another entry there
// would be enough to get another group.
void add_list_commands(CLI::App& app, Cli& cli) {
  add_playlist_commands(app, cli);
  for (const MarkList& list : kMarkLists) add_mark_commands(app, cli, list);
}

}  // namespace tunex::tool
