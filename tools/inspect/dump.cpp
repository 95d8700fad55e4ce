/*
 * Turns a catalogue's three files into JSON and that JSON into indented text, showing the stored
 * fields without judging them. dump_catalogue reads the files and calls file_json for each;
 * file_json writes what the files have in common and calls back into a lambda that adds the
 * records of one list. dump_text works from the finished JSON alone, so a plain field added to a
 * record's JSON appears in the text without further work. Its line layout relies on the keys that
 * file_json and the lambdas set.
 */
#include "inspect/dump.h"

#include <cstdio>
#include <set>

#include "inspection/catalogue_files.h"
#include "text/ids.h"
#include "text/output.h"
#include "text/text.h"

namespace tunex::tool {
namespace fs = std::filesystem;
using inspection::CatalogueFiles;
using inspection::DescriptorFields;
using inspection::FileContents;
using inspection::kAttributeShape;
using inspection::kDetailShape;
using inspection::kIndexShape;
namespace {

Json descriptor_json(const FileContents& table, size_t list) {
  const DescriptorFields& d = table.descriptors[list];
  Json out = {
      {"list", list}, {"record_size", d.record_size}, {"count", d.count}, {"offset", d.offset}};
  // The descriptor has fields whose meaning depends on the file, so only those that belong to this
  // kind of file are shown.
  switch (table.shape->layout.kind) {
    case FileKind::kIndex:
      out["list_kind"] = d.list_kind;
      out["list_flags"] = d.list_flags;
      break;
    case FileKind::kAttribute:
      out["free_head"] = d.free_head;
      out["item_kind"] = d.item_kind;
      break;
    case FileKind::kDetail:
      out["free_head"] = d.free_head;
      out["play_count"] = d.play_count;
      break;
  }
  return out;
}

Json entry_json(const IndexEntry& e) {
  return {{"level", e.level}, {"group_key", id_json(e.group_key)}, {"item_id", id_json(e.item_id)}};
}

Json value_json(const AttributeRecord& v, ItemId id) {
  return {{"id", id_json(id)},
          {"level", v.level},
          {"parent_id", id_json(v.parent_id)},
          {"ref_count", v.ref_count},
          {"next_free", v.next_free},
          {"name", field_utf8(v.name, kAttributeNameUnits)},
          {"image_id", id_json(v.image_id)}};
}

Json item_json(const DetailRecord& r, uint32_t index) {
  // The id is not stored in the record; it comes from the kind and the position. A free record
  // therefore gets an id of the free kind.
  return {{"id", id_json(make_id(kind_of(r.kind), index))},
          {"kind", kind_name(kind_of(r.kind))},
          {"depth", r.depth},
          {"parent", id_json(r.parent)},
          {"child_count", r.child_count},
          {"next_free", r.next_free},
          {"key32", r.key32},
          {"name", field_utf8(r.name, kNameUnits)},
          {"title", field_utf8(r.title, kTitleUnits)},
          {"top_id", id_json(r.top_id)},
          {"mid_id", id_json(r.mid_id)},
          {"low_id", id_json(r.low_id)},
          {"top_mid_id", id_json(r.top_mid_id)},
          {"mid_low_id", id_json(r.mid_low_id)},
          {"top_mid_low_id", id_json(r.top_mid_low_id)},
          {"image_id", id_json(r.image_id)},
          {"extra1", r.extra1},
          {"extra2", r.extra2},
          {"extra3", r.extra3},
          {"extra4", r.extra4},
          {"extra5", r.extra5},
          {"extra6", r.extra6},
          {"key16", r.key16},
          {"marks", r.marks}};
}

// records_of_list is called with the list number and that list's JSON object, and adds the records
// under a key of its choice.
template <typename Records>
Json file_json(const FileContents& table, const Records& records_of_list) {
  Json out = {{"present", table.present}, {"bytes", table.bytes.size()}};
  // Without a complete header the "header" key is left out, and dump_text tests for it. "present",
  // "bytes" and "lists" are set in every case.
  if (table.header_complete) {
    const TableHeader& h = table.header;
    out["header"] = {{"file_kind", h.file_kind},
                     {"descriptor_size", h.descriptor_size},
                     {"list_count", h.list_count},
                     {"update_in_progress", h.update_in_progress},
                     {"created", h.created}};
  }
  // Made an array explicitly, so that a file without descriptors gives an empty list and not null.
  Json lists = Json::array();
  for (size_t list = 0; list < table.descriptors.size(); ++list) {
    Json entry = descriptor_json(table, list);
    // Must run before the entry is moved into the list, since the move leaves nothing to add to.
    records_of_list(list, entry);
    lists.push_back(std::move(entry));
  }
  out["lists"] = std::move(lists);
  return out;
}

// The ids, strings already in their text form, and the bit fields, which
// the text shows in hexadecimal too.
const std::set<std::string> kIdFields = {"id",        "item_id",    "group_key",  "parent",
                                         "parent_id", "image_id",   "top_id",     "mid_id",
                                         "low_id",    "top_mid_id", "mid_low_id", "top_mid_low_id"};
// Matched by key name: a new bit field appears in decimal in the text until its key is added here.
const std::set<std::string> kBitFields = {"marks", "list_flags"};

std::string value_text(const std::string& key, const Json& value) {
  // Ids are printed without quotes. Other strings, such as names, fall through to dump(), which
  // quotes and escapes them, so a space or line break in a name cannot be taken for the end of the
  // field.
  if (value.is_string() && kIdFields.contains(key)) return value.get<std::string>();
  if (value.is_number_unsigned() && kBitFields.contains(key)) {
    return id_text(value.get<uint32_t>());
  }
  return value.dump();
}

// key=value for every plain field of `object`, in its order.
std::string fields_text(const Json& object) {
  std::string line;
  for (const auto& [key, value] : object.items()) {
    // Nested objects and arrays are skipped; dump_text prints the header, lists and records
    // itself. An object with list 0, count 3 and an array of entries gives "list=0 count=3".
    if (value.is_structured()) continue;
    if (!line.empty()) line += ' ';
    line += key + '=' + value_text(key, value);
  }
  return line;
}

}  // namespace

Json dump_catalogue(const fs::path& folder) {
  const CatalogueFiles files = inspection::read_catalogue_files(folder);
  Json out;
  out[kIndexShape.name] = file_json(files.index, [&](size_t list, Json& entry) {
    Json entries = Json::array();
    for (const IndexEntry& e : files.lists[list]) entries.push_back(entry_json(e));
    entry["entries"] = std::move(entries);
  });
  out[kAttributeShape.name] = file_json(files.attributes, [&](size_t list, Json& entry) {
    Json records = Json::array();
    for (uint32_t i = 0; i < files.values[list].size(); ++i) {
      // Position 0 of attribute list 0 gets the first id of kind KIND_TOP, list 1 the kind after
      // it, and so on. Free values are included, so positions in the dump match those in the file.
      records.push_back(
          value_json(files.values[list][i], make_id(KIND_TOP + static_cast<uint32_t>(list), i)));
    }
    entry["records"] = std::move(records);
  });
  // The list number is not needed, because the item records are held as a single sequence.
  out[kDetailShape.name] = file_json(files.details, [&](size_t, Json& entry) {
    Json records = Json::array();
    for (uint32_t i = 0; i < files.items.size(); ++i)
      records.push_back(item_json(files.items[i], i));
    entry["records"] = std::move(records);
  });
  return out;
}

std::string dump_text(const Json& dump) {
  std::string text;
  for (const auto& [file, table] : dump.items()) {
    text += file + ": " + fields_text(table);
    if (table.contains("header")) text += ' ' + fields_text(table["header"]);
    text += '\n';
    for (const Json& list : table["lists"]) {
      text += "  " + fields_text(list) + '\n';
      // Index lists carry "entries" and the other two files "records", so each list has one of the
      // keys and the other is passed over. Records are indented by four spaces, their list by two.
      for (const char* key : {"entries", "records"}) {
        if (!list.contains(key)) continue;
        for (const Json& record : list[key]) text += "    " + fields_text(record) + '\n';
      }
    }
  }
  return text;
}

}  // namespace tunex::tool
