// The two database slots and the process-wide exec mode. A slot holds the
// images of one database's three table files; every operation on a database
// reaches it through its slot number.
#ifndef TUNEX_SLOTS_SLOTS_H_
#define TUNEX_SLOTS_SLOTS_H_

#include <cstdint>

#include "storage/key_index.h"
#include "storage/table.h"

namespace tunex {

struct DbSlot {
  bool open = false;
  TableFile index;
  TableFile attributes;
  TableFile details;
  // Lookup indexes by name over the detail and attribute records, built on
  // first use and released with the images.
  KeyIndex detail_names;
  KeyIndex attribute_names;
};

constexpr int kSlotCount = 2;

// The slot numbered `db`, or null when `db` is not 0 or 1.
DbSlot* slot_at(int db);
// The slot numbered `db` when it holds an open database, else null.
DbSlot* open_slot(int db);

// 1 hides category values that no track references while browsing.
uint16_t exec_mode();
void set_exec_mode(uint16_t mode);

// Loads the database in `folder` (null: the default folder) into the first
// free slot, storing its number in *db. The result codes of TUNEX_open.
int open_database(const char* folder, int* db);
// Releases the slot's images and closes its files without writing.
void close_database(DbSlot& slot);
// Deletes the three files of the database in `folder`.
int delete_database(const char* folder);
// Makes both slots free, releasing any open database.
void reset_slots();

}  // namespace tunex

#endif  // TUNEX_SLOTS_SLOTS_H_
