// What a reader without locks compares: an update that leaves every length,
// time and identity as it was still changes the stamp, by the journal's
// sequence.
#include <gtest/gtest.h>

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "slots/lock.h"
#include "slots/slots.h"
#include "storage/file_names.h"
#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex {
namespace {

// Sets the modification time of every file of `stamp` back to what it says.
void put_times_back(DbSlot& slot, const FolderStamp& stamp) {
  const char* paths[4] = {slot.index.path, slot.attributes.path, slot.details.path,
                          slot.journal_path};
  for (int i = 0; i < 4; ++i) {
    const int64_t ns = stamp.files[i].modified;
    const timespec times[2] = {{0, UTIME_OMIT}, {ns / 1000000000, ns % 1000000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, paths[i], times, 0), 0) << paths[i];
  }
}

TEST(FolderStamp, AnUpdateInPlaceChangesItThroughTheJournal) {
  test::ScratchFolder scratch;
  const std::string folder = scratch.folder();
  TUNEX_init(0);
  int db = -1;
  ASSERT_EQ(TUNEX_open(folder.c_str(), &db), 0);
  test::add(db, test::track_record({"", "a.mp3", "A", "g", "ar", "al", 1, 1}));
  ASSERT_EQ(TUNEX_update_playinfo_count(db, 1), 0);
  ASSERT_EQ(TUNEX_update(db), 0);
  TUNEX_close(db);

  DbSlot paths;
  ASSERT_EQ(compose_paths(paths, folder.c_str()), 0);
  const FolderStamp before = stamp_of(paths);
  ASSERT_EQ(stamp_of(paths), before);

  // The play counter lives in the descriptors: the same lengths, in place.
  ASSERT_EQ(TUNEX_open(folder.c_str(), &db), 0);
  ASSERT_EQ(TUNEX_update_playinfo_count(db, 2), 0);
  ASSERT_EQ(TUNEX_update(db), 0);
  TUNEX_close(db);
  put_times_back(paths, before);

  const FolderStamp after = stamp_of(paths);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after.files[i], before.files[i]) << i;
  EXPECT_NE(after.journal_sequence, before.journal_sequence);
  EXPECT_FALSE(after == before);
  TUNEX_destroy();
}

}  // namespace
}  // namespace tunex
#endif
