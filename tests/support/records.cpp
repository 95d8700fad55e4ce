/*
 * Turns readable UTF-8 text into zero-filled host records, with one helper setting the kind, path,
 * name and key32 that folders, images and tracks share, and adds finished records to an open
 * database.
 */
#include "support/records.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace tunex::test {
namespace {

PropatyRecord base_record(uint32_t kind, const std::string& path, const std::string& name,
                          uint32_t key32) {
  PropatyRecord record{};
  record.kind = kind;
  set_field(record.path, 256, u16(path));
  set_field(record.name, 86, u16(name));
  record.key32 = key32;
  return record;
}

}  // namespace

PropatyRecord folder_record(const std::string& path, const std::string& name, uint32_t key32) {
  return base_record(0x01000000, path, name, key32);
}

PropatyRecord image_record(const std::string& path, const std::string& name, uint32_t key32) {
  return base_record(0x0C000000, path, name, key32);
}

PropatyRecord track_record(const TrackFields& fields) {
  PropatyRecord record = base_record(0x0B000000, fields.path, fields.name, fields.key32);
  set_field(record.title, 64, u16(fields.title));
  set_field(record.top_name, 32, u16(fields.top));
  set_field(record.mid_name, 32, u16(fields.mid));
  set_field(record.low_name, 32, u16(fields.low));
  record.key16 = fields.key16;
  return record;
}

// Works on its own copy, because the library gets a pointer to the record and the id is read back
// from it. A failed call is reported, but the function still returns whatever id the copy holds.
ItemId add(int db, PropatyRecord record) {
  EXPECT_EQ(TUNEX_add_propaty_file(db, 1, &record), 0);
  return record.id;
}

}  // namespace tunex::test
