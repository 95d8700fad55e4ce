/*
 * Tallies the decoded records of a catalogue into one Json object, then renders such an object as
 * aligned text. The text is made from the Json alone, so both outputs show the same numbers. A key
 * renamed in catalogue_stats must be renamed in stats_text too.
 */
#include "inspect/stats.h"

#include <cstdio>

#include "text/ids.h"

namespace tunex::tool {
namespace {

// Entries of the first index list of `kind` and `flags`; 0 when the file
// holds no such list.
size_t list_entries(const CatalogueFiles& files, uint16_t kind, uint16_t flags) {
  // Position `list` in the files and in kIndexListDefinitions means the same list; the loop stops
  // at the lists that were read.
  for (size_t list = 0; list < files.lists.size(); ++list) {
    if (kIndexListDefinitions[list].list_kind == kind &&
        kIndexListDefinitions[list].list_flags == flags) {
      return files.lists[list].size();
    }
  }
  return 0;
}

// "1:02:03.250": hours, minutes, seconds and milliseconds.
std::string length_text(uint64_t ms) {
  char text[48];
  // For 3723250 ms: 3723250 / 3600000 = 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 250
  // ms, giving "1:02:03.250". Hours are not wrapped into days.
  std::snprintf(text, sizeof text, "%llu:%02u:%02u.%03u",
                static_cast<unsigned long long>(ms / 3600000),
                static_cast<unsigned>(ms / 60000 % 60), static_cast<unsigned>(ms / 1000 % 60),
                static_cast<unsigned>(ms % 1000));
  return text;
}

}  // namespace

Json catalogue_stats(const CatalogueFiles& files) {
  size_t folders = 0, tracks = 0, images = 0, free_details = 0;
  // Summed in 64 bits, since the sizes of a few thousand tracks soon pass the 4294967295 that 32
  // bits hold.
  uint64_t length = 0, size = 0;
  for (const DetailRecord& r : files.items) {
    switch (kind_of(r.kind)) {
      case KIND_FOLDER:
        ++folders;
        break;
      case KIND_TRACK:
        ++tracks;
        length += r.extra3;
        size += r.extra1;
        break;
      case KIND_IMAGE:
        ++images;
        break;
      case KIND_FREE:
        ++free_details;
        break;
    }
  }
  Json values = Json::object();
  size_t playlists = 0, free_values = 0;
  for (size_t list = 0; list < files.values.size(); ++list) {
    size_t in_use = 0, unused = 0;
    for (const AttributeRecord& v : files.values[list]) {
      // Level 0 is tested first, so a free record counts as free whatever its ref_count says.
      // Every other record of the playlist list counts as in use, even with a ref_count of 0 or
      // less.
      if (v.level == 0) {
        ++free_values;
      } else if (v.ref_count > 0 || list == KIND_PLAYLIST - KIND_TOP) {
        ++in_use;
      } else {
        ++unused;
      }
    }
    // Playlists are reported as a single number, as their `unused` stays 0 by the test above.
    if (list == KIND_PLAYLIST - KIND_TOP) {
      playlists = in_use;
    } else {
      values[kind_name(static_cast<uint32_t>(KIND_TOP + list))] = {{"in_use", in_use},
                                                                   {"unused", unused}};
    }
  }
  Json file_sizes = Json::object();
  for (const inspection::FileContents* table : {&files.index, &files.attributes, &files.details}) {
    file_sizes[table->shape->name] = table->bytes.size();
  }
  return {
      {"folders", folders},
      {"tracks", tracks},
      {"images", images},
      {"values", values},
      {"playlists", playlists},
      {"playlist_members", list_entries(files, KIND_TRACK, LIST_GROUP_PLAYLIST | LIST_ORDER_NAME)},
      {"bookmarks", list_entries(files, KIND_BOOKMARKS, LIST_ORDER_NAME)},
      {"recycle", list_entries(files, KIND_RECYCLE, LIST_ORDER_NAME)},
      {"free_slots", {{"details", free_details}, {"values", free_values}}},
      {"length_ms", length},
      {"size_bytes", size},
      {"files", file_sizes},
      {"play_count",
       files.details.descriptors.empty() ? 0 : files.details.descriptors[0].play_count}};
}

std::string stats_text(const Json& stats) {
  std::string text;
  const auto line = [&](const std::string& label, const std::string& value) {
    // The label is padded to 26 characters plus a space; `head` has room for 39, and snprintf cuts
    // a longer label instead of overrunning.
    char head[40];
    std::snprintf(head, sizeof head, "%-26s ", label.c_str());
    text += head + value + '\n';
  };
  // The keys must exist: looking up a missing one in a const Json object is undefined.
  const auto number = [&](const char* key) { return stats[key].dump(); };
  for (const char* key : {"folders", "tracks", "images"}) line(key, number(key));
  for (const auto& [level, counts] : stats["values"].items()) {
    line(level + " values", counts["in_use"].dump() + " (" + counts["unused"].dump() + " unused)");
  }
  line("playlists", number("playlists") + " (" + number("playlist_members") + " members)");
  for (const char* key : {"bookmarks", "recycle"}) line(key, number(key));
  const Json& free = stats["free_slots"];
  line("free slots", free["details"].dump() + " detail, " + free["values"].dump() + " value");
  line("length", length_text(stats["length_ms"].get<uint64_t>()));
  line("size", number("size_bytes") + " bytes");
  std::string sizes;
  for (const auto& [file, bytes] : stats["files"].items()) {
    sizes += (sizes.empty() ? "" : ", ") + file + ' ' + bytes.dump();
  }
  line("files", sizes + " bytes");
  line("play count", number("play_count"));
  return text;
}

}  // namespace tunex::tool
