/*
 * Keeps the process's database slots in one static array and hands out pointers into it, so state
 * set through one pointer is seen by all later callers. A slot gets its paths and layouts first,
 * then its lists are read on demand through table_of, and closing it releases the images before
 * the descriptors. Nothing here locks the array or the mode.
 */
#include "slots/slots.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/file.h"
#include "storage/file_names.h"
#include "storage/table_load.h"
#include "tunex.h"

namespace tunex {
namespace {

DbSlot slots[kSlotCount];
uint16_t mode = kDefaultExecMode;

constexpr const char* kDefaultFolder = "\\QXSYSTEM\\MUSIC\\";
// A composed path must fit 256 bytes with the longest file name.
constexpr size_t kMaxFolderLength = 255 - 11;

void set_path(char (&path)[256], const char* folder, const char* name) {
  std::snprintf(path, sizeof(path), "%s%s", folder, name);
}

}  // namespace

DbSlot* slot_at(int db) {
  return db >= 0 && db < kSlotCount ? &slots[db] : nullptr;
}

DbSlot* open_slot(int db) {
  DbSlot* slot = slot_at(db);
  return slot != nullptr && slot->open ? slot : nullptr;
}

uint16_t exec_mode() {
  return mode;
}
void set_exec_mode(uint16_t value) {
  mode = value;
}

// `i` must be 0 to 2 and is not checked; the order has to match the SlotFiles bits, since
// load_files tests bit i for file i.
TableFile& table_of(DbSlot& slot, int i) {
  TableFile* files[] = {&slot.index, &slot.attributes, &slot.details};
  return *files[i];
}

int load_files(DbSlot& slot, unsigned files, int index_list) {
  for (int i = 0; i < 3; ++i) {
    if ((files & (1u << i)) == 0) continue;
    if (int result = read_lists(table_of(slot, i), kEveryList)) return result;
  }
  // A set with kIndexFile has read every index list already. With kRecordFiles (bits 1 and 2) the
  // loop skips file 0, and only `index_list` is read here.
  if (index_list == kNoIndexList || (files & kIndexFile) != 0) return TUNEX_OK;
  return read_lists(slot.index, index_list);
}

// Folder and name are joined as they stand, so `folder` must end in a separator. A 244-character
// folder plus an 11-character name and the terminator fills the 256 bytes exactly; a longer one is
// refused before the slot is changed.
int compose_paths(DbSlot& slot, const char* folder) {
  if (folder == nullptr) folder = kDefaultFolder;
  if (std::strlen(folder) > kMaxFolderLength) return TUNEX_E_PATH_TOO_LONG;
  set_path(slot.index.path, folder, kIndexFileName);
  set_path(slot.attributes.path, folder, kAttributeFileName);
  set_path(slot.details.path, folder, kDetailFileName);
  set_path(slot.journal_path, folder, kJournalFileName);
  set_path(slot.lock_path, folder, kLockFileName);
  slot.index.layout = &kIndexLayout;
  slot.attributes.layout = &kAttributeLayout;
  slot.details.layout = &kDetailLayout;
  return TUNEX_OK;
}

bool held_open(DbSlot& candidate) {
  for (int path = 0; path < 3; ++path) {
    platform::FileIdentity wanted;
    // A file that cannot be identified, such as a missing one, matches nothing; the other two are
    // still compared.
    if (platform::file_identity(table_of(candidate, path).path, &wanted) != 0) continue;
    for (DbSlot& slot : slots) {
      if (!slot.open) continue;
      for (int file = 0; file < 3; ++file) {
        platform::FileIdentity held;
        const int fd = table_of(slot, file).fd;
        if (fd >= 0 && platform::file_identity(fd, &held) == 0 && held == wanted) return true;
      }
    }
  }
  return false;
}

void close_database(DbSlot& slot) {
  key_index_release(slot.detail_names);
  key_index_release(slot.attribute_names);
  for (int i = 0; i < 3; ++i) {
    TableFile& table = table_of(slot, i);
    release_image(table);
    if (table.fd >= 0) platform::file_close(table.fd);
    table.fd = -1;
  }
  // The lock descriptors go after the table files, so the locks outlast this slot's use of them.
  for (int* fd : {&slot.details_lock_fd, &slot.lock_fd}) {
    if (*fd >= 0) platform::file_close(*fd);
    *fd = -1;
  }
  slot.open = false;
}

}  // namespace tunex
