// Host records for tests, built from readable texts.
#ifndef TUNEX_TESTS_SUPPORT_RECORDS_H_
#define TUNEX_TESTS_SUPPORT_RECORDS_H_

#include <cstdint>
#include <string>

#include "tunex.h"

namespace tunex::test {

// `path` is the containing folder, components split by '\'.
PropatyRecord folder_record(const std::string& path, const std::string& name, uint32_t key32 = 0);
PropatyRecord image_record(const std::string& path, const std::string& name, uint32_t key32 = 0);

struct TrackFields {
  std::string path;
  std::string name;
  std::string title;
  std::string top;  // top_name: the genre, say
  std::string mid;  // mid_name: the artist
  std::string low;  // low_name: the album
  uint32_t key32 = 0;
  uint16_t key16 = 0;
};
PropatyRecord track_record(const TrackFields& fields);

// Adds one record to the open database `db`, expecting success; its id.
ItemId add(int db, PropatyRecord record);

}  // namespace tunex::test

#endif  // TUNEX_TESTS_SUPPORT_RECORDS_H_
