// rm, mv, rename, refresh, link, unlink and reindex: single edits of
// the catalogue, each written back with TUNEX_update.
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "host/items.h"
#include "host/results.h"
#include "host/session.h"
#include "music/music_folder.h"
#include "music/music_tree.h"
#include "music/tags.h"
#include "scan/scan_records.h"
#include "text/ids.h"
#include "text/text.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

struct EditArgs {
  std::string db;
  std::string item;
  std::vector<std::string> items;
  std::string target;
  std::string title;
  bool catalogue_only = false;
};

int run_rm(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  std::set<ItemId> deleted;
  const auto remove = [&](ItemId id, const std::string& what) {
    if (!deleted.insert(id).second) return;
    require(TUNEX_delete_file(catalogue.db(), id), "TUNEX_delete_file(" + what + ")");
  };
  for (const std::string& item : args.items) {
    remove(resolve_item(catalogue.db(), item), item);
  }
  catalogue.update();
  return 0;
}

PropatyRecord record_of(ItemId id) {
  PropatyRecord record{};
  record.kind = kind_of(id) << 24;
  record.id = id;
  return record;
}

std::u16string path_of(int db, ItemId id) {
  return utf8_to_utf16(item_path(db, id));
}

// The catalogued file or folder of `id` on disk; the music folder itself for
// ROOT_ID.
fs::path item_on_disk(int db, const std::string& db_folder, ItemId id) {
  const std::optional<fs::path> music = music_folder_of(db_folder);
  if (!music) {
    throw std::runtime_error("the music folder of " + db_folder +
                             " is not known (scan it once); --catalogue-only edits the "
                             "catalogue alone");
  }
  if (id == ROOT_ID) return *music;
  const std::u16string path = path_of(db, id);
  const std::optional<fs::path> file = disk_path(*music, path);
  if (!file) {
    throw std::runtime_error(utf16_to_utf8(path) + " is not on disk below " + music->string() +
                             ", or stands for more than one name there; --catalogue-only edits "
                             "the catalogue alone");
  }
  return *file;
}

// Refuses a name that another item of the catalogue holds at `path`.
void require_free(int db, ItemId id, const std::u16string& path) {
  uint16_t units[kPathUnits] = {};
  if (!put_field(units, kMaxPathUnits, path)) {
    throw std::runtime_error("path too long: " + utf16_to_utf8(path));
  }
  ItemId there = 0;
  const int result = TUNEX_get_id(db, units, &there);
  if (result == TUNEX_E_NOT_FOUND || (result == 0 && there == id)) return;
  require(result, "TUNEX_get_id");
  throw std::runtime_error(utf16_to_utf8(path) + " is catalogued already as " + id_text(there));
}

// Moves or renames the item in the catalogue and writes it back with the
// index lists as a scan leaves them: the library rebuilds only the lists of
// folders or of names, and a track's place in the others moves with it too.
void edit_catalogue(const Catalogue& catalogue, int mode, PropatyRecord& record) {
  require(TUNEX_update_propaty_file(catalogue.db(), mode, &record), "TUNEX_update_propaty_file");
  require(TUNEX_reset_node(catalogue.db()), "TUNEX_reset_node");
  catalogue.update();
}

// Moves the item on disk, then in the catalogue; a failure of the catalogue
// moves it back on disk.
void edit_with_disk(const Catalogue& catalogue, const fs::path& from, const fs::path& to, int mode,
                    PropatyRecord& record) {
  move_on_disk(from, to);
  try {
    edit_catalogue(catalogue, mode, record);
  } catch (...) {
    move_on_disk(to, from);
    throw;
  }
}

std::u16string joined_path(const std::u16string& folder, const std::u16string& name) {
  return folder.empty() ? name : folder + u'\\' + name;
}

int run_mv(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  const ItemId id = resolve_live(db, args.item);
  PropatyRecord record = record_of(id);
  if (!put_field(record.path, kMaxPathUnits, catalogue_path(args.target))) {
    throw std::runtime_error("folder path too long: " + args.target);
  }
  if (args.catalogue_only) {
    edit_catalogue(catalogue, UPDATE_MOVE, record);
    return 0;
  }
  const ItemId folder = resolve_live(db, args.target);
  if (folder != ROOT_ID && kind_of(folder) != KIND_FOLDER) {
    throw UsageError(args.target + " is not a folder");
  }
  PropatyView view{};
  require(TUNEX_get_propaty_file(db, id, &view), "TUNEX_get_propaty_file");
  const std::u16string folder_path = folder == ROOT_ID ? u"" : path_of(db, folder);
  require_free(db, id, joined_path(folder_path, field_text(view.name, kNameUnits)));
  const fs::path from = item_on_disk(db, args.db, id);
  const fs::path to = item_on_disk(db, args.db, folder) / from.filename();
  edit_with_disk(catalogue, from, to, UPDATE_MOVE, record);
  return 0;
}

// A file renamed to another extension keeps its contents, but the player
// and the next scan go by the extension: say so, and rename as asked.
void warn_of_new_extension(int db, ItemId id, const std::u16string& name) {
  if (kind_of(id) == KIND_FOLDER) return;
  PropatyView view{};
  require(TUNEX_get_propaty_file(db, id, &view), "TUNEX_get_propaty_file");
  const auto extension = [](const std::u16string& file) {
    const size_t dot = file.rfind(u'.');
    return dot == std::u16string::npos || dot == 0 ? std::u16string()
                                                   : ascii_lower(file.substr(dot));
  };
  const std::u16string before = extension(field_text(view.name, kNameUnits));
  const std::u16string after = extension(name);
  if (before == after) return;
  std::fprintf(stderr,
               "tunex: warning: %s: the extension changes from \"%s\" to \"%s\"; the file's "
               "contents stay as they are, but the player and the next scan go by the "
               "extension\n",
               utf16_to_utf8(name).c_str(), utf16_to_utf8(before).c_str(),
               utf16_to_utf8(after).c_str());
}

int run_rename(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  const ItemId id = resolve_live(db, args.item);
  PropatyRecord record = record_of(id);
  const std::u16string name = catalogue_name(utf8_to_utf16(args.target));
  put_field(record.name, kMaxNameUnits, name);
  put_field(record.title, kTitleUnits, utf8_to_utf16(args.title));
  if (args.catalogue_only) {
    warn_of_new_extension(db, id, name);
    edit_catalogue(catalogue, UPDATE_RENAME, record);
    return 0;
  }
  if (args.target.empty() || args.target == "." || args.target == ".." ||
      args.target.find_first_of("/\\") != std::string::npos || !is_utf8(args.target)) {
    throw UsageError("not a file name: " + escaped(args.target));
  }
  if (name.size() != utf8_to_utf16(args.target).size()) {
    std::fprintf(stderr, "tunex: warning: %s: the catalogue keeps the name cut to %s\n",
                 args.target.c_str(), utf16_to_utf8(name).c_str());
  }
  warn_of_new_extension(db, id, name);
  const std::u16string path = path_of(db, id);
  const size_t last = path.rfind(u'\\');
  require_free(db, id,
               joined_path(last == std::u16string::npos ? u"" : path.substr(0, last), name));
  const fs::path from = item_on_disk(db, args.db, id);
  edit_with_disk(catalogue, from, from.parent_path() / args.target, UPDATE_RENAME, record);
  return 0;
}

// Files the track again with the tags of FILE, in its own folder and name.
int run_refresh(const EditArgs& args) {
  const Catalogue catalogue(args.db, false);
  const int db = catalogue.db();
  const ItemId id = resolve_live(db, args.item);
  if (kind_of(id) != KIND_TRACK) throw std::runtime_error(args.item + " is not a track");
  uint16_t path[kPathUnits] = {};
  require(TUNEX_get_path(db, id, path), "TUNEX_get_path");
  PropatyView view{};
  require(TUNEX_get_propaty_file(db, id, &view), "TUNEX_get_propaty_file");
  const std::u16string full = field_text(path, kPathUnits);
  const size_t last = full.rfind(u'\\');
  const fs::path file = args.target;
  const MusicEntry entry{EntryKind::kTrack,
                         file,
                         field_text(view.name, kNameUnits),
                         last == std::u16string::npos ? u"" : full.substr(0, last),
                         -1,
                         fs::file_size(file),
                         0};
  const TrackInfo info = read_track_info(file);
  if (!info.readable)
    std::fprintf(stderr, "tunex: warning: %s: tags cannot be read\n", file.c_str());
  PropatyRecord record = track_record(entry, info);
  record.id = id;
  require(TUNEX_update_propaty_file(db, UPDATE_REFRESH, &record), "TUNEX_update_propaty_file");
  catalogue.update();
  return 0;
}

int run_link(const EditArgs& args, bool link) {
  const Catalogue catalogue(args.db, false);
  const ItemId image = resolve_live(catalogue.db(), args.item);
  const ItemId target = resolve_live(catalogue.db(), args.target);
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

using Runner = int (*)(const EditArgs&);

CLI::App* add_edit(CLI::App& app, Cli& cli, const char* name, const char* help, Runner run,
                   std::shared_ptr<EditArgs> args) {
  CLI::App* sub = app.add_subcommand(name, help);
  sub->add_option("DB_FOLDER", args->db, "Catalogue folder")->required();
  sub->callback([&cli, run, args] { cli.action = [run, args] { return run(*args); }; });
  return sub;
}

}  // namespace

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
      add_edit(app, cli, "mv",
               "Move a file or folder into another folder, on disk and in the catalogue "
               "(UPDATE_MOVE), and rebuild the index lists as a scan does",
               run_mv, mv);
  mv_app->add_option("ITEM", mv->item, "Path or id")->required();
  mv_app->add_option("FOLDER", mv->target, "Catalogue path of the new folder; \"\" for the top")
      ->required();
  mv_app->add_flag("--catalogue-only", mv->catalogue_only,
                   "Move it in the catalogue alone (else on disk first, in the music folder)");

  auto rename = std::make_shared<EditArgs>();
  CLI::App* rename_app = add_edit(app, cli, "rename",
                                  "Give a file or folder a new name on disk and in the "
                                  "catalogue, a track also a new title (UPDATE_RENAME), and "
                                  "rebuild the index lists as a scan does; a new extension "
                                  "is warned of",
                                  run_rename, rename);
  rename_app->add_option("ITEM", rename->item, "Path or id")->required();
  rename_app->add_option("NAME", rename->target, "New name")->required();
  rename_app->add_option("--title", rename->title, "New title of a track");
  rename_app->add_flag(
      "--catalogue-only", rename->catalogue_only,
      "Rename it in the catalogue alone (else on disk first, in the music folder)");

  auto refresh = std::make_shared<EditArgs>();
  CLI::App* refresh_app =
      add_edit(app, cli, "refresh", "File a track again with the tags of FILE (UPDATE_REFRESH)",
               run_refresh, refresh);
  refresh_app->add_option("TRACK", refresh->item, "Path or id")->required();
  refresh_app->add_option("FILE", refresh->target, "Audio file to read the tags from")
      ->required()
      ->check(CLI::ExistingFile);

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
    sub->callback(
        [&cli, args, link] { cli.action = [args, link] { return run_link(*args, link); }; });
  }

  add_edit(app, cli, "reindex", "Rebuild the index lists (TUNEX_reset_node)", run_reindex,
           std::make_shared<EditArgs>());
}

}  // namespace tunex::tool
