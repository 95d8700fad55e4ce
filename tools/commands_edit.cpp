// rm, mv, rename, refresh, link, unlink, reindex and drop: single edits of
// the catalogue, each written back with TUNEX_update.
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli.h"
#include "items.h"
#include "music_tree.h"
#include "results.h"
#include "scan_records.h"
#include "session.h"
#include "tags.h"
#include "text.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

// One structure serves all the edit commands, and each fills the fields it needs. target changes
// meaning with the command: a catalogue folder for mv, a new name for rename, a file on disk for
// refresh and a linked item for link and unlink.
struct EditArgs {
  std::string db;
  std::string item;
  std::vector<std::string> items;
  std::string target;
  std::string title;
};

// Items are resolved and deleted one after another, so a later reference is looked up in the
// catalogue as the earlier deletions left it. The write-back comes once at the end; an exception
// on the way skips it.
int run_rm(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  std::set<ItemId> deleted;
  const auto remove = [&](ItemId id, const std::string& what) {
    // insert reports false for an id already deleted in this run, so an id given twice does not
    // reach the library a second time.
    if (!deleted.insert(id).second) return;
    require(TUNEX_delete_file(catalogue.db(), id), "TUNEX_delete_file(" + what + ")");
  };
  for (const std::string& item : args.items) {
    remove(resolve_item(catalogue.db(), item), item);
  }
  catalogue.update();
  return 0;
}

// Starts a record for an existing item with all other fields zero. The kind field keeps the kind
// in its top byte, as ids do: an id of 0x04000012 gives the kind 0x04000000.
PropatyRecord record_of(ItemId id) {
  PropatyRecord record{};
  record.kind = kind_of(id) << 24;
  record.id = id;
  return record;
}

// The record carries the item's id and the path of its new folder; UPDATE_MOVE tells the library
// which edit to make of it.
int run_mv(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  PropatyRecord record = record_of(resolve_item(catalogue.db(), args.item));
  // A path that does not fit is refused here, since a cut path would name a different folder.
  if (!put_field(record.path, kPathUnits, catalogue_path(args.target))) {
    throw std::runtime_error("folder path too long: " + args.target);
  }
  require(TUNEX_update_propaty_file(catalogue.db(), UPDATE_MOVE, &record),
          "TUNEX_update_propaty_file");
  catalogue.update();
  return 0;
}

// target is the new name, not a path, and goes into the record's name field. Without --title the
// title text is empty.
int run_rename(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  PropatyRecord record = record_of(resolve_item(catalogue.db(), args.item));
  put_field(record.name, kNameUnits, utf8_to_utf16(args.target));
  put_field(record.title, 64, utf8_to_utf16(args.title));
  require(TUNEX_update_propaty_file(catalogue.db(), UPDATE_RENAME, &record),
          "TUNEX_update_propaty_file");
  catalogue.update();
  return 0;
}

// Files the track again with the tags of FILE, in its own folder and name.
int run_refresh(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  const ItemId id = resolve_item(db, args.item);
  // The steps below read track properties and build a track record, so other kinds are turned away
  // before anything is changed.
  if (kind_of(id) != KIND_TRACK) throw std::runtime_error(args.item + " is not a track");
  uint16_t path[256] = {};
  // The track's present path is needed to find its folder, because FILE on disk may lie somewhere
  // else entirely.
  require(TUNEX_get_path(db, id, path), "TUNEX_get_path");
  PropatyView view{};
  require(TUNEX_get_propaty_file(db, id, &view), "TUNEX_get_propaty_file");
  const std::u16string full = field_text(path, 256);
  // Catalogue paths use backslashes. "A\B\song.mp3" gives the folder "A\B", and a path without a
  // backslash gives an empty folder.
  const size_t last = full.rfind(u'\\');
  const fs::path file = args.target;
  // This entry mixes two sources: the file path and size come from FILE on disk, while the name
  // and folder are those the catalogue already holds. That is what keeps the track in its place.
  const MusicEntry entry{EntryKind::kTrack,
                         file,
                         field_text(view.name, 86),
                         last == std::u16string::npos ? u"" : full.substr(0, last),
                         -1,
                         fs::file_size(file),
                         0};
  const TrackInfo info = read_track_info(file);
  // Unreadable tags are a warning and not a failure; the record is then built from whatever info
  // holds.
  if (!info.readable)
    std::fprintf(stderr, "tunex: warning: %s: tags cannot be read\n", file.c_str());
  PropatyRecord record = track_record(entry, info);
  // track_record works from the file entry, which does not carry the id, so the id is added here
  // to aim the refresh at the existing track.
  record.id = id;
  require(TUNEX_update_propaty_file(db, UPDATE_REFRESH, &record), "TUNEX_update_propaty_file");
  catalogue.update();
  return 0;
}

// Linking and unlinking take the same two references, image first and then target, and differ just
// in the library call.
int run_link(const EditArgs& args, bool link) {
  const Catalogue catalogue(args.db, false);
  const ItemId image = resolve_item(catalogue.db(), args.item);
  const ItemId target = resolve_item(catalogue.db(), args.target);
  if (link) {
    require(TUNEX_link_image(catalogue.db(), image, target), "TUNEX_link_image");
  } else {
    require(TUNEX_unlink_image(catalogue.db(), image, target), "TUNEX_unlink_image");
  }
  catalogue.update();
  return 0;
}

int run_reindex(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  require(TUNEX_reset_node(catalogue.db()), "TUNEX_reset_node");
  catalogue.update();
  return 0;
}

// Unlike the other edits, this one opens no Catalogue and has no update() at the end: the call
// works on the folder and removes the files themselves.
int run_drop(const EditArgs& args) {
  require(TUNEX_delete_db(catalogue_folder(args.db).c_str()), "TUNEX_delete_db");
  return 0;
}

using Runner = int (*)(const EditArgs&);

// Registers a command with the DB_FOLDER argument that all edits share, and returns it so that the
// caller can add its own options. Runner is a plain function pointer, so run must have exactly the
// signature int(const EditArgs&). DB_FOLDER is added first and is therefore the first positional
// argument.
CLI::App* add_edit(CLI::App& app, Cli& cli, const char* name, const char* help, Runner run,
                   std::shared_ptr<EditArgs> args) {
  CLI::App* sub = app.add_subcommand(name, help);
  sub->add_option("DB_FOLDER", args->db, "Catalogue folder")->required();
  // Both lambdas copy the shared_ptr, which keeps the arguments alive from registration until the
  // stored action has run.
  sub->callback([&cli, run, args] { cli.action = [run, args] { return run(*args); }; });
  return sub;
}

}  // namespace

// Each command gets its own EditArgs, so values parsed for one cannot show up in another.
void add_edit_commands(CLI::App& app, Cli& cli) {
  auto rm = std::make_shared<EditArgs>();
  add_edit(app, cli, "rm",
           "Delete items (TUNEX_delete_file): a folder with all it holds, a track, an image; "
           "0x09000000 empties the bookmarks, 0x0A000000 the recycle list",
           run_rm, rm)
      ->add_option("ITEM", rm->items, "Path or id")
      ->required();

  auto mv = std::make_shared<EditArgs>();
  CLI::App* mv_app =
      add_edit(app, cli, "mv", "Move an item into another folder (UPDATE_MOVE)", run_mv, mv);
  mv_app->add_option("ITEM", mv->item, "Path or id")->required();
  // The argument is required even for the top folder, which is why an empty string has to be
  // passed for it.
  mv_app->add_option("FOLDER", mv->target, "Catalogue path of the new folder; \"\" for the top")
      ->required();

  auto rename = std::make_shared<EditArgs>();
  CLI::App* rename_app = add_edit(app, cli, "rename",
                                  "Give an item a new name, a track also a new title "
                                  "(UPDATE_RENAME)",
                                  run_rename, rename);
  rename_app->add_option("ITEM", rename->item, "Path or id")->required();
  rename_app->add_option("NAME", rename->target, "New name")->required();
  rename_app->add_option("--title", rename->title, "New title of a track");

  auto refresh = std::make_shared<EditArgs>();
  CLI::App* refresh_app =
      add_edit(app, cli, "refresh", "File a track again with the tags of FILE (UPDATE_REFRESH)",
               run_refresh, refresh);
  refresh_app->add_option("TRACK", refresh->item, "Path or id")->required();
  // The existence check happens at parse time, before the catalogue is opened.
  refresh_app->add_option("FILE", refresh->target, "Audio file to read the tags from")
      ->required()
      ->check(CLI::ExistingFile);

  // These two are registered by hand because run_link takes an extra bool and so does not fit
  // Runner.
  for (const bool link : {true, false}) {
    auto args = std::make_shared<EditArgs>();
    CLI::App* sub =
        app.add_subcommand(link ? "link" : "unlink",
                           link ? "Link an image to a track, value or playlist (TUNEX_link_image)"
                                : "Remove that link (TUNEX_unlink_image)");
    sub->add_option("DB_FOLDER", args->db, "Catalogue folder")->required();
    sub->add_option("IMAGE", args->item, "Path or id of the image")->required();
    sub->add_option("TARGET", args->target,
                    "Track path, id, or genre:/artist:/album:/playlist:NAME")
        ->required();
    // link is captured by value, since the loop variable is gone by the time the callback runs.
    sub->callback(
        [&cli, args, link] { cli.action = [args, link] { return run_link(*args, link); }; });
  }

  // No further options follow, so the arguments object is not kept in a variable here; the
  // callback holds it.
  add_edit(app, cli, "reindex", "Rebuild the index lists (TUNEX_reset_node)", run_reindex,
           std::make_shared<EditArgs>());
  add_edit(app, cli, "drop", "Delete the catalogue's three files (TUNEX_delete_db)", run_drop,
           std::make_shared<EditArgs>());
}

}  // namespace tunex::tool
