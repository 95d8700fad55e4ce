// playlist, bookmark and recycle: the lists that the host keeps by hand.
#include <cstdio>
#include <memory>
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

// Shared by the playlist and mark commands. tracks holds members to add, and for the mark lists
// also the tracks to take out; removed is used by "playlist edit" alone.
struct ListArgs {
  std::string db;
  std::string playlist;
  std::string name;
  std::vector<std::string> tracks;
  std::vector<std::string> removed;
};

// A playlist name in a buffer of the size the library reads (32 units).
struct PlaylistName {
  // The initialiser of units zeroes all 33 entries before this body runs, and at most 32 are
  // filled, so the last one stays as a terminating zero. A longer name is cut.
  explicit PlaylistName(const std::string& utf8) { put_field(units, 32, utf8_to_utf16(utf8)); }
  uint16_t units[33] = {};
};

// An id is tried before a name, so a playlist whose name reads like an id has to be given by its
// id. An unknown name throws from find_named.
ItemId playlist_id(int db, const std::string& reference) {
  if (const std::optional<ItemId> id = parse_id(reference)) return *id;
  return find_named(db, KIND_PLAYLIST << 24, LIST_ORDER_NAME, reference);
}

// The result keeps the order of the references and any repeats. One reference that cannot be
// resolved throws, and no partial list is returned.
std::vector<ItemId> track_ids(int db, const std::vector<std::string>& references) {
  std::vector<ItemId> ids;
  for (const std::string& reference : references) ids.push_back(resolve_item(db, reference));
  return ids;
}

// The members are resolved before the library is asked for a playlist, so a bad TRACK ends the
// command with no playlist made.
int run_playlist_add(const ListArgs& args) {
  const Catalogue catalogue(args.db, false);
  const std::vector<ItemId> members = track_ids(catalogue.db(), args.tracks);
  const PlaylistName name(args.name);
  ItemId id = 0;
  // TRACK is optional: with none the count is 0 and data() may be a null pointer.
  require(TUNEX_add_playlist(catalogue.db(), name.units, static_cast<int>(members.size()),
                             members.data(), &id),
          "TUNEX_add_playlist");
  catalogue.update();
  // The id is printed after update(), so a script that reads it gets the id of a playlist that has
  // been written back.
  std::printf("%s\n", id_text(id).c_str());
  return 0;
}

int run_playlist_rm(const ListArgs& args) {
  const Catalogue catalogue(args.db, false);
  require(TUNEX_delete_playlist(catalogue.db(), playlist_id(catalogue.db(), args.playlist)),
          "TUNEX_delete_playlist");
  catalogue.update();
  return 0;
}

int run_playlist_rename(const ListArgs& args) {
  const Catalogue catalogue(args.db, false);
  const PlaylistName name(args.name);
  require(
      TUNEX_rename_playlist(catalogue.db(), playlist_id(catalogue.db(), args.playlist), name.units),
      "TUNEX_rename_playlist");
  catalogue.update();
  return 0;
}

// The status decides before the operation does: the same entry reads as "added" or "removed" only
// when its status is 0. Operation 1 is an addition and 2 a removal, as run_playlist_edit sets
// them.
const char* edit_outcome(const PlaylistEdit& edit) {
  if (edit.status == TUNEX_E_DUPLICATE) return "already a member";
  if (edit.status == TUNEX_E_NOT_FOUND) return "not a member";
  if (edit.status != 0) return "failed";
  return edit.operation == 1 ? "added" : "removed";
}

// Sends all additions and removals in a single library call, which reports on each entry through
// its status field, and then prints one line for each reference.
int run_playlist_edit(const ListArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  std::vector<PlaylistEdit> edits;
  // Runs parallel to edits: the same index must mean the same track, because the report below
  // takes the user's wording from here.
  std::vector<std::string> references;
  // Additions come before removals whatever their order on the command line. "--remove X --add Y"
  // gives the entries Y with 1, then X with 2.
  for (const auto& [list, operation] : {std::pair{&args.tracks, 1}, std::pair{&args.removed, 2}}) {
    for (const std::string& reference : *list) {
      edits.push_back({resolve_item(db, reference), 0, static_cast<uint16_t>(operation), 0});
      references.push_back(reference);
    }
  }
  // require covers the result of the call as a whole; the outcome of a single track is read from
  // its entry afterwards.
  require(TUNEX_update_playlist(db, playlist_id(db, args.playlist),
                                static_cast<uint32_t>(edits.size()), edits.data()),
          "TUNEX_update_playlist");
  catalogue.update();
  for (size_t i = 0; i < edits.size(); ++i) {
    std::printf("%s: %s\n", references[i].c_str(), edit_outcome(edits[i]));
  }
  return 0;
}

// The bookmark and the recycle list work alike.
struct MarkList {
  // This is both the name of the command group and the word used in its help text.
  const char* name;
  int (*insert)(int, ItemId);
  int (*remove)(int, ItemId);
  // The call names are kept as text beside the function pointers because require needs them for
  // its error message.
  const char* insert_call;
  const char* remove_call;
};

// The commands keep references to these rows until they run, so the table must have static
// storage.
const MarkList kMarkLists[] = {
    {"bookmark", TUNEX_insert_file_bookmark, TUNEX_delete_file_bookmark,
     "TUNEX_insert_file_bookmark", "TUNEX_delete_file_bookmark"},
    {"recycle", TUNEX_insert_file_recycle, TUNEX_delete_file_recycle, "TUNEX_insert_file_recycle",
     "TUNEX_delete_file_recycle"},
};

// All references are resolved before the loop starts, so an unknown track stops the command before
// the list is touched. The changes are written back once, after the last track.
int run_mark(const MarkList& list, const ListArgs& args, bool insert) {
  const Catalogue catalogue(args.db, false);
  for (const ItemId id : track_ids(catalogue.db(), args.tracks)) {
    if (insert) {
      const int result = list.insert(catalogue.db(), id);
      // A track that is already listed is reported and skipped, so the remaining tracks are still
      // inserted. This test has to come before require, which would treat the code as a failure.
      if (result == TUNEX_E_DUPLICATE) {
        std::printf("%s: already in the list\n", id_text(id).c_str());
        continue;
      }
      require(result, list.insert_call);
    } else {
      require(list.remove(catalogue.db(), id), list.remove_call);
    }
  }
  catalogue.update();
  return 0;
}

// Passing ROOT_ID in place of a track's id asks the same remove call to empty the whole list.
int run_mark_clear(const MarkList& list, const ListArgs& args) {
  const Catalogue catalogue(args.db, false);
  require(list.remove(catalogue.db(), ROOT_ID), list.remove_call);
  catalogue.update();
  return 0;
}

// Run is a template parameter because the mark commands pass lambdas with captures, which cannot
// become plain function pointers; the playlist commands pass ordinary functions through the same
// helper.
template <typename Run>
CLI::App* add_sub(CLI::App& parent, Cli& cli, const char* name, const char* help,
                  std::shared_ptr<ListArgs> args, Run run) {
  CLI::App* sub = parent.add_subcommand(name, help);
  sub->add_option("DB_FOLDER", args->db, "Catalogue folder")->required();
  sub->callback([&cli, args, run] { cli.action = [args, run] { return run(*args); }; });
  return sub;
}

void add_playlist_commands(CLI::App& app, Cli& cli) {
  CLI::App* playlist = app.add_subcommand("playlist", "Make, edit and delete playlists");
  // "playlist" does nothing by itself, so exactly one subcommand is demanded at parse time.
  playlist->require_subcommand(1);

  auto add = std::make_shared<ListArgs>();
  CLI::App* add_app = add_sub(*playlist, cli, "add",
                              "Make playlist NAME of the TRACKs, or give an existing one those "
                              "members; prints its id",
                              add, run_playlist_add);
  add_app->add_option("NAME", add->name, "Playlist name (cut to 32 units)")->required();
  // Not required, so a playlist can be made with no members.
  add_app->add_option("TRACK", add->tracks, "Path or id of a member");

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
  // --add and --remove fill separate lists, so how the two were interleaved on the command line is
  // not kept.
  edit_app->add_option("--add", edit->tracks, "Track to add");
  edit_app->add_option("--remove", edit->removed, "Track to remove");
}

// Builds the same add, rm and clear group for either list; what differs comes from the MarkList
// row.
void add_mark_commands(CLI::App& app, Cli& cli, const MarkList& list) {
  CLI::App* group = app.add_subcommand(
      list.name, std::string("Put tracks into the ") + list.name + " list and take them out");
  group->require_subcommand(1);
  for (const bool insert : {true, false}) {
    auto args = std::make_shared<ListArgs>();
    // list is captured by reference, as it lives in the static table, but insert by value, as it
    // is a loop variable.
    add_sub(*group, cli, insert ? "add" : "rm", insert ? "Add tracks" : "Remove tracks", args,
            [&list, insert](const ListArgs& a) { return run_mark(list, a, insert); })
        ->add_option("TRACK", args->tracks, "Path or id")
        ->required();
  }
  // clear takes no TRACK, so its arguments carry just the catalogue folder.
  add_sub(*group, cli, "clear", "Empty the list", std::make_shared<ListArgs>(),
          [&list](const ListArgs& a) { return run_mark_clear(list, a); });
}

}  // namespace

void add_list_commands(CLI::App& app, Cli& cli) {
  add_playlist_commands(app, cli);
  for (const MarkList& list : kMarkLists) add_mark_commands(app, cli, list);
}

}  // namespace tunex::tool
