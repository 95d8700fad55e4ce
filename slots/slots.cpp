/*
 * Keeps the database slots and the exec mode for the whole process, and opens, closes and deletes
 * databases. Opening picks the first free slot, composes the paths of the three table files, makes
 * sure that no open slot holds the same files, loads the tables and marks the slot open last.
 * Closing releases the lookup indexes and images, closes the files and frees the slot. Deleting
 * works on a temporary slot that serves only for its paths.
 */
#include "slots/slots.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "storage/file_names.h"

namespace tunex {
namespace {

DbSlot slots[kSlotCount];
uint16_t mode = 1;

constexpr const char* kDefaultFolder = "\\QXSYSTEM\\MUSIC\\";
// A composed path must fit 256 bytes with the longest file name.
constexpr size_t kMaxFolderLength = 255 - 11;

void set_path(TableFile& table, const char* folder, const char* name) {
  std::snprintf(table.path, sizeof(table.path), "%s%s", folder, name);
}

void compose_paths(DbSlot& slot, const char* folder) {
  set_path(slot.index, folder, kIndexFileName);
  set_path(slot.attributes, folder, kAttributeFileName);
  set_path(slot.details, folder, kDetailFileName);
  slot.index.layout = &kIndexLayout;
  slot.attributes.layout = &kAttributeLayout;
  slot.details.layout = &kDetailLayout;
}

// Numbers the files index 0, attributes 1, details 2; i is not checked, so callers must stay
// within 0 to 2.
TableFile* files_of(DbSlot& slot, int i) {
  TableFile* files[] = {&slot.index, &slot.attributes, &slot.details};
  return files[i];
}

// True when a file of `candidate`'s composed paths is already held open by
// a slot, whatever spelling of its folder reached it.
bool held_open(DbSlot& candidate) {
  for (int path = 0; path < 3; ++path) {
    platform::FileIdentity wanted;
    // A file whose identity cannot be had, such as one that does not exist yet, is passed over.
    if (platform::file_identity(files_of(candidate, path)->path, &wanted) != 0) continue;
    for (DbSlot& slot : slots) {
      if (!slot.open) continue;
      for (int file = 0; file < 3; ++file) {
        platform::FileIdentity held;
        const int fd = files_of(slot, file)->fd;
        if (fd >= 0 && platform::file_identity(fd, &held) == 0 && held == wanted) return true;
      }
    }
  }
  return false;
}

// Removes what an update or a creation that never finished left under the
// temporary names; nothing else reads those files.
void remove_leftovers(DbSlot& slot) {
  for (int i = 0; i < 3; ++i) {
    char temporary[sizeof(TableFile::path)];
    temporary_path(files_of(slot, i)->path, temporary);
    platform::file_remove(temporary);
  }
}

void close_files(DbSlot& slot) {
  for (int i = 0; i < 3; ++i) {
    TableFile& table = *files_of(slot, i);
    release_image(table);
    if (table.fd >= 0) platform::file_close(table.fd);
    // Marks the file closed, so that a second call does not close the same number again, which may
    // by then belong to another file.
    table.fd = -1;
  }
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

int open_database(const char* folder, int* db) {
  if (db == nullptr) return -2;
  int free_slot = 0;
  while (free_slot < kSlotCount && slots[free_slot].open) ++free_slot;
  if (free_slot == kSlotCount) return -6;
  if (folder == nullptr) folder = kDefaultFolder;
  // A folder of 244 characters and a name of 11 make 255, and the ending NUL fills the 256 bytes.
  if (std::strlen(folder) > kMaxFolderLength) return -8;
  *db = free_slot;

  DbSlot& slot = slots[free_slot];
  // close_database leaves the old paths in the slot, so it is started afresh here.
  slot = DbSlot{};
  compose_paths(slot, folder);
  if (held_open(slot)) return -2;

  int result = 0;
  for (int i = 0; i < 3 && result == 0; ++i) result = load_table(*files_of(slot, i));
  if (result == 0) {
    // Set only once all three tables are loaded: open_slot gives null until then, and after a
    // failed load the slot still counts as free.
    slot.open = true;
    return 0;
  }
  close_files(slot);
  if (result == -4) {
    for (int i = 0; i < 3; ++i) platform::file_remove(files_of(slot, i)->path);
    remove_leftovers(slot);
  }
  return result;
}

void close_database(DbSlot& slot) {
  key_index_release(slot.detail_names);
  key_index_release(slot.attribute_names);
  close_files(slot);
  slot.open = false;
}

int delete_database(const char* folder) {
  if (folder == nullptr) folder = kDefaultFolder;
  if (std::strlen(folder) > kMaxFolderLength) return -8;
  DbSlot candidate;
  compose_paths(candidate, folder);
  // The Windows runtime refuses to delete an open file; refuse alike here.
  if (held_open(candidate)) return EACCES;
  for (int i = 0; i < 3; ++i) {
    if (platform::file_remove(files_of(candidate, i)->path) != 0) return errno;
  }
  remove_leftovers(candidate);
  return 0;
}

void reset_slots() {
  for (DbSlot& slot : slots) {
    if (slot.open) close_database(slot);
    // Done for free slots too, which clears the paths a closed database left behind.
    slot = DbSlot{};
  }
  mode = 1;
}

}  // namespace tunex
