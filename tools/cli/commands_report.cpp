// find and stats: searching and counting a catalogue. Both read the files
// themselves while the library holds the catalogue open, as check does.
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "host/listing.h"
#include "host/session.h"
#include "inspect/find.h"
#include "inspect/stats.h"
#include "text/ids.h"
#include "text/output.h"

namespace tunex::tool {
namespace {

// Answers find and stats from the catalogue's files, parsed by read_catalogue_files while a
// Catalogue object keeps the library's hold on the folder. Find filters the records, puts them
// into a Listing and sorts it; stats turns the same records into one JSON value. Both end in
// write_output, which is given a text form and a JSON form of the result. The Catalogue must be
// made before the files are read and live until the function returns.
struct FindArgs {
  std::string db;
  std::string text;
  std::vector<std::string> kinds;
  bool json = false;
};

int run_find(const FindArgs& args, int exec_mode) {
  const Catalogue catalogue(args.db, false);
  const CatalogueFiles files = inspection::read_catalogue_files(args.db);
  // Turns the names given with --kind back into kind numbers. The parser accepts only names made
  // from the same kFindKinds, so each one finds its number here. Without --kind the list stays
  // empty.
  std::vector<uint32_t> kinds;
  for (const std::string& name : args.kinds) {
    for (const uint32_t kind : kFindKinds) {
      if (kind_name(kind) == name) kinds.push_back(kind);
    }
  }
  Listing listing;
  listing.what = "find \"" + args.text + "\"";
  // Builds the heading: for the text x and the kinds A and B it reads: find "x" among As, Bs.
  for (size_t i = 0; i < args.kinds.size(); ++i) {
    listing.what += (i == 0 ? " among " : ", ") + args.kinds[i] + "s";
  }
  listing.subject = {{"query", args.text}, {"kinds", args.kinds}};
  listing.order = "name";
  listing.order_text = "by name";
  listing.paths = true;
  // Browsing hides the values no track uses unless the exec mode is 0; so does find.
  listing.items = find_items(files, args.text, kinds, exec_mode == 0);
  sort_by_name(listing.items);
  listing.memberships = count_memberships(catalogue.db());
  write_output(args.json, listing_text(listing), listing_json(listing));
  return 0;
}

int run_stats(const FolderArgs& args) {
  const Catalogue catalogue(args.db, false);
  const Json stats = catalogue_stats(inspection::read_catalogue_files(args.db));
  write_output(args.json, stats_text(stats), stats);
  return 0;
}

}  // namespace

void add_report_commands(CLI::App& app, Cli& cli) {
  auto find = std::make_shared<FindArgs>();
  CLI::App* find_app = app.add_subcommand(
      "find",
      "Search titles, file names, folder names, category values and playlists for TEXT, "
      "ignoring letter case as the catalogue does; lists the matches by name");
  find_app->add_option("DB_FOLDER", find->db, "Catalogue folder")->required();
  find_app->add_option("TEXT", find->text, "What the name holds")->required();
  std::vector<std::string> kind_names;
  // Derived from the table that run_find searches, so the names accepted and the names understood
  // cannot drift apart.
  for (const uint32_t kind : kFindKinds) kind_names.push_back(kind_name(kind));
  find_app->add_option("--kind", find->kinds, "Only items of this kind (again for more kinds)")
      ->check(CLI::IsMember(kind_names));
  find_app->add_flag("--json", find->json, "As one JSON document");
  // The exec mode is read through the reference when the action runs, after the whole command line
  // has been parsed, and not copied at registration, when it would still be the default.
  find_app->callback(
      [&cli, find] { cli.action = [find, &cli] { return run_find(*find, cli.exec_mode); }; });

  add_folder_command(app, cli, "stats",
                     "Count folders, tracks, images, values per level, playlists and their "
                     "members, bookmarks, recycle entries and free slots; the tracks' length and "
                     "size, the files' sizes, the play counter",
                     run_stats);
}

}  // namespace tunex::tool
