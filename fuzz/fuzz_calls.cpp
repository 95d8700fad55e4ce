// Runs a sequence of exported calls decoded from fuzzer bytes on a catalogue
// in a folder of its own, as a careless host might: any slot number, ids of
// any kind, null pointers, texts that fill their fields, cursors kept across
// changes, closes and reopens, and failing allocations and file operations.
//
// Each input starts with the library initialised and folder 0 open. Then,
// until the input ends, an opcode byte (see calls.h) and its arguments.
// At the end, with faults cleared, each database still open must survive
// the round trip through its files (see expect_round_trip).
//   db       a byte: below 0xF0 its low bit (slot 0 or 1), else a negative
//            slot number (the byte as a signed value)
//   id       a byte choosing an IdSource, then: kSeen an index byte;
//            kSeenOtherKind an index byte and a kind byte; kKindIndex a kind
//            byte and an index byte; kRaw 4 bytes; kSpecial a byte
//   nulls    a byte whose bit i makes the call's i-th pointer null
//   text     see ByteReader::text
//   record   a RecordKind byte (kRaw: 4 more bytes for the kind word), the
//            texts path, name, title, top_name, mid_name, low_name, 2 bytes
//            of key32, a byte of key16, and an id
//   cursor   a byte: modulo 6, one of the 4 kept cursors, null, or a pointer
//            the library never handed out
// The arguments of each call are listed at its case below.
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/calls.h"
#include "fuzz/fuzz_support.h"
#include "platform/fault.h"
#include "tunex.h"

namespace {

using tunex::fuzz::ByteReader;
using tunex::fuzz::Call;
using tunex::fuzz::expect_round_trip;
using tunex::fuzz::IdSource;
using tunex::fuzz::RecordKind;
using tunex::fuzz::TempFolder;

constexpr size_t kKeptCursors = 4;
constexpr size_t kSeenIds = 32;
constexpr ItemId kSpecialIds[] = {ROOT_ID, KIND_FOLDER << 24, KIND_BOOKMARKS << 24,
                                  KIND_RECYCLE << 24, 0};
constexpr uint32_t kItemKinds[] = {KIND_FOLDER << 24, KIND_TRACK << 24, KIND_IMAGE << 24};

class Session {
 public:
  Session(const TempFolder& folder, ByteReader& input) : folder_(folder), input_(input) {}

  void run() {
    folder_.clear();
    tunex::platform::fault_clear();
    TUNEX_init(0);
    open(0, false);
    while (!input_.empty()) call(static_cast<Call>(input_.u8() % tunex::fuzz::kCallCount));
    // Whatever the calls did, a catalogue written back reads back the same
    // once the faults are gone.
    tunex::platform::fault_clear();
    for (int db = 0; db < 2; ++db) {
      const int folder = folder_of_[db];
      if (folder >= 0 && !unchecked_[folder]) expect_round_trip(db, folder_.database(folder));
    }
    // The host's cursors are its own to release; the library may already
    // have refused a pointer as closed, which it refuses again.
    for (FolderCursor* cursor : cursors_) TUNEX_close_folder(0, cursor);
    TUNEX_destroy();
    tunex::platform::fault_clear();
  }

 private:
  void call(Call call) {
    switch (call) {
      case Call::kOpen: {  // a byte: bit 0 the folder, bit 7 a null slot pointer
        const uint8_t how = input_.u8();
        open(how & 1, how & 0x80);
        break;
      }
      case Call::kClose: {  // db
        const int slot = db();
        if (TUNEX_close(slot) == 0) folder_of_[slot] = -1;
        break;
      }
      case Call::kUpdate:  // db
        TUNEX_update(db());
        break;
      case Call::kAddFiles: {  // db, a byte (count modulo 4; bit 7 null records), records
        const int slot = db();
        const uint8_t how = input_.u8();
        std::vector<PropatyRecord> records(how % 4);
        for (PropatyRecord& record : records) record = take_record();
        TUNEX_add_propaty_file(slot, static_cast<uint32_t>(records.size()),
                               how & 0x80 ? nullptr : records.data());
        for (const PropatyRecord& record : records) see(record.id);
        break;
      }
      case Call::kAddMany:  // db, a count byte, record: numbered copies (see add_many)
        add_many();
        break;
      case Call::kUpdateFile: {  // db, a mode byte (0xF0 and up: 4 more bytes), nulls, record
        const int slot = db();
        const uint8_t mode = input_.u8();
        const int full_mode = mode < 0xF0 ? mode % 4 : static_cast<int>(input_.u32());
        const uint8_t nulls = input_.u8();
        PropatyRecord record = take_record();
        TUNEX_update_propaty_file(slot, full_mode, null_if(nulls, 0, &record));
        break;
      }
      case Call::kGetId: {  // db, nulls, a 256-unit path
        const int slot = db();
        const uint8_t nulls = input_.u8();
        uint16_t path[256];
        input_.text(path, std::size(path));
        ItemId id = 0;
        TUNEX_get_id(slot, null_if(nulls, 0, path), null_if(nulls, 1, &id));
        see(id);
        break;
      }
      case Call::kQuery:  // db, a byte choosing the query, nulls, id
        query();
        break;
      case Call::kPlayInfo: {  // db, a byte choosing the call, nulls, 4 bytes of count
        const int slot = db();
        const uint8_t which = input_.u8();
        const uint8_t nulls = input_.u8();
        int count = static_cast<int>(input_.u32());
        if (which % 3 == 0) TUNEX_update_playinfo(slot);
        if (which % 3 == 1) TUNEX_update_playinfo_count(slot, count);
        if (which % 3 == 2) TUNEX_get_playinfo(slot, null_if(nulls, 0, &count));
        break;
      }
      case Call::kDeleteFile: {  // db, id
        const int slot = db();
        TUNEX_delete_file(slot, id());
        break;
      }
      case Call::kLinkImage: {  // db, a byte (bit 0 unlinks), image id, target id
        const int slot = db();
        const bool unlink = input_.u8() & 1;
        const ItemId image = id();
        const ItemId target = id();
        unlink ? TUNEX_unlink_image(slot, image, target) : TUNEX_link_image(slot, image, target);
        break;
      }
      case Call::kResetNode:  // db
        TUNEX_reset_node(db());
        break;
      case Call::kOpenFolder:  // db, a byte (which kept cursor), nulls, id, 2 bytes of flags
        open_folder();
        break;
      case Call::kFindFolder:  // db, cursor, a byte (bit 7 names; capacity modulo 9), nulls
        find_folder();
        break;
      case Call::kCloseFolder: {  // db, cursor
        const int slot = db();
        TUNEX_close_folder(slot, cursor());
        break;
      }
      case Call::kMembership: {  // db, a byte choosing the call, id
        const int slot = db();
        const uint8_t which = input_.u8() % 4;
        const ItemId item = id();
        if (which == 0) TUNEX_insert_file_bookmark(slot, item);
        if (which == 1) TUNEX_delete_file_bookmark(slot, item);
        if (which == 2) TUNEX_insert_file_recycle(slot, item);
        if (which == 3) TUNEX_delete_file_recycle(slot, item);
        break;
      }
      case Call::kAddPlaylist:  // db, nulls, 32-unit name, a count byte (below 0xF0
        add_playlist();         // modulo 6, else negative), member ids
        break;
      case Call::kDeletePlaylist: {  // db, id
        const int slot = db();
        TUNEX_delete_playlist(slot, id());
        break;
      }
      case Call::kRenamePlaylist: {  // db, nulls, id, 32-unit name
        const int slot = db();
        const uint8_t nulls = input_.u8();
        const ItemId playlist = id();
        uint16_t name[32];
        input_.text(name, std::size(name));
        TUNEX_rename_playlist(slot, playlist, null_if(nulls, 0, name));
        break;
      }
      case Call::kUpdatePlaylist:  // db, nulls, id, a count byte (modulo 6), edits:
        update_playlist();         // an id and an operation byte each
        break;
      case Call::kModeAndStatus: {  // 2 bytes of exec mode, db, nulls
        TUNEX_set_execmode(input_.u16(), 0);
        const int slot = db();
        const uint8_t nulls = input_.u8();
        uint16_t status = 0;
        TUNEX_status(slot, null_if(nulls, 0, &status));
        break;
      }
      case Call::kDeleteDb: {  // a byte: bit 0 the folder
        const int folder = input_.u8() & 1;
        if (held(folder)) unchecked_[folder] = true;
        TUNEX_delete_db(folder_.database(folder).c_str());
        break;
      }
      case Call::kRestart:  // 2 bytes for TUNEX_init
        TUNEX_destroy();
        TUNEX_init(input_.u16());
        folder_of_[0] = folder_of_[1] = -1;
        break;
      case Call::kFault:  // 2 bytes of FileOp bits, a byte: the op that fails,
        fault();          // a byte: the allocation that fails, a byte: bit 0 power loss
        break;
    }
  }

  // A second slot on a folder already open, or an open that deletes an
  // interrupted database, leaves files that the open slot no longer matches.
  void open(int folder, bool null_slot) {
    if (held(folder)) unchecked_[folder] = true;
    int db = -1;
    if (TUNEX_open(folder_.database(folder).c_str(), null_slot ? nullptr : &db) == 0) {
      folder_of_[db] = folder;
    }
  }

  bool held(int folder) const { return folder_of_[0] == folder || folder_of_[1] == folder; }

  int db() {
    const uint8_t byte = input_.u8();
    return byte < 0xF0 ? byte & 1 : static_cast<int8_t>(byte);
  }

  ItemId id() {
    switch (static_cast<IdSource>(input_.u8() % 5)) {
      case IdSource::kSeen:
        return seen(input_.u8());
      case IdSource::kSeenOtherKind: {
        const ItemId item = seen(input_.u8());
        return (item & 0xFFFFFF) | static_cast<ItemId>(input_.u8()) << 24;
      }
      case IdSource::kKindIndex: {
        const ItemId kind = input_.u8();
        return kind << 24 | input_.u8();
      }
      case IdSource::kRaw:
        return input_.u32();
      case IdSource::kSpecial:
        break;
    }
    return kSpecialIds[input_.u8() % std::size(kSpecialIds)];
  }

  ItemId seen(uint8_t n) const { return seen_.empty() ? 0 : seen_[n % seen_.size()]; }

  void see(ItemId id) {
    if ((id & 0xFFFFFF) == 0) return;
    if (seen_.size() < kSeenIds) {
      seen_.push_back(id);
    } else {
      seen_[next_seen_++ % kSeenIds] = id;
    }
  }

  template <typename T>
  static T* null_if(uint8_t nulls, int bit, T* pointer) {
    return nulls & (1u << bit) ? nullptr : pointer;
  }

  PropatyRecord take_record() {
    PropatyRecord record{};
    const auto kind = static_cast<RecordKind>(input_.u8() % 4);
    record.kind = kind == RecordKind::kRaw ? input_.u32() : kItemKinds[static_cast<int>(kind)];
    input_.text(record.path, std::size(record.path));
    input_.text(record.name, std::size(record.name));
    input_.text(record.title, std::size(record.title));
    input_.text(record.top_name, std::size(record.top_name));
    input_.text(record.mid_name, std::size(record.mid_name));
    input_.text(record.low_name, std::size(record.low_name));
    record.key32 = input_.u16();
    record.key16 = input_.u8();
    record.id = id();
    return record;
  }

  // Enough records in one call to fill a chunk of an attribute list (100
  // records) or of the detail file (1000): numbered copies of one record,
  // whose names, titles and low and middle categories differ. A count byte
  // below 0x80 makes count + 1 copies, a higher one count + 872 (1000 to 1127).
  void add_many() {
    const int slot = db();
    const uint8_t count = input_.u8();
    std::vector<PropatyRecord> records(count < 0x80 ? count + 1 : count + 872, take_record());
    for (uint32_t i = 0; i < records.size(); ++i) {
      append_number(records[i].name, std::size(records[i].name), i);
      append_number(records[i].title, std::size(records[i].title), i);
      append_number(records[i].mid_name, std::size(records[i].mid_name), i % 31);
      append_number(records[i].low_name, std::size(records[i].low_name), i % 257);
    }
    TUNEX_add_propaty_file(slot, static_cast<uint32_t>(records.size()), records.data());
    see(records.front().id);
    see(records.back().id);
  }

  // Appends n's digits to the text in a field; over its end when it is full.
  static void append_number(uint16_t* field, size_t units, uint32_t n) {
    const std::string digits = std::to_string(n);
    const size_t length = std::find(field, field + units, 0) - field;
    const size_t start = std::min(length, units - digits.size());
    std::copy(digits.begin(), digits.end(), field + start);
  }

  FolderCursor* cursor() {
    const uint8_t choice = input_.u8() % (kKeptCursors + 2);
    if (choice < kKeptCursors) return cursors_[choice];
    if (choice == kKeptCursors) return nullptr;
    return reinterpret_cast<FolderCursor*>(&foreign_cursor_);
  }

  void query() {
    const int slot = db();
    const uint8_t which = input_.u8() % 4;
    const uint8_t nulls = input_.u8();
    tunex::fuzz::query(slot, id(), which, nulls & 1);
  }

  // The cursor replaces the kept one, which is closed first; a kept pointer
  // the library has taken back already is refused.
  void open_folder() {
    const int slot = db();
    const size_t keep = input_.u8() % kKeptCursors;
    const uint8_t nulls = input_.u8();
    const ItemId item = id();
    const int flags = input_.u16();
    uint32_t count = 0;
    FolderCursor* opened = nullptr;
    if (TUNEX_open_folder(slot, item, flags, null_if(nulls, 0, &count),
                          null_if(nulls, 1, &opened)) != 0) {
      return;
    }
    TUNEX_close_folder(0, cursors_[keep]);
    cursors_[keep] = opened;
  }

  void find_folder() {
    const int slot = db();
    FolderCursor* from = cursor();
    const uint8_t how = input_.u8();
    const uint8_t nulls = input_.u8();
    uint32_t n = (how & 0x7F) % 9;
    if (how & 0x80) {
      std::vector<FolderItem2> items(n);
      TUNEX_find_folder2(slot, from, null_if(nulls, 0, &n), null_if(nulls, 1, items.data()));
      for (uint32_t i = 0; i < n && i < items.size(); ++i) see(items[i].id);
    } else {
      std::vector<FolderItem> items(n);
      TUNEX_find_folder(slot, from, null_if(nulls, 0, &n), null_if(nulls, 1, items.data()));
      for (uint32_t i = 0; i < n && i < items.size(); ++i) see(items[i].id);
    }
  }

  void add_playlist() {
    const int slot = db();
    const uint8_t nulls = input_.u8();
    uint16_t name[32];
    input_.text(name, std::size(name));
    const uint8_t how = input_.u8();
    const int count = how < 0xF0 ? how % 6 : static_cast<int8_t>(how);
    std::vector<ItemId> members(count > 0 ? count : 0);
    for (ItemId& member : members) member = id();
    ItemId playlist = 0;
    TUNEX_add_playlist(slot, null_if(nulls, 0, name), count, null_if(nulls, 1, members.data()),
                       null_if(nulls, 2, &playlist));
    see(playlist);
  }

  void update_playlist() {
    const int slot = db();
    const uint8_t nulls = input_.u8();
    const ItemId playlist = id();
    std::vector<PlaylistEdit> edits(input_.u8() % 6);
    for (PlaylistEdit& edit : edits) {
      edit = PlaylistEdit{};
      edit.item_id = id();
      edit.operation = input_.u8();
    }
    TUNEX_update_playlist(slot, playlist, static_cast<uint32_t>(edits.size()),
                          null_if(nulls, 0, edits.data()));
  }

  void fault() {
    tunex::platform::FaultPlan plan;
    plan.ops = input_.u16() & tunex::platform::kAllFileOps;
    plan.trigger_at = input_.u8();
    plan.error = EIO;
    plan.fail_allocation_at = input_.u8();
    plan.power_loss = input_.u8() & 1;
    tunex::platform::fault_install(plan);
  }

  const TempFolder& folder_;
  ByteReader& input_;
  // The folder each slot holds open, -1 for none; and the folders whose
  // files an open slot may no longer match, deleted or written under it.
  int folder_of_[2] = {-1, -1};
  bool unchecked_[2] = {};
  FolderCursor* cursors_[kKeptCursors] = {};
  // Storage behind the pointer the library never handed out.
  alignas(8) unsigned char foreign_cursor_[64] = {};
  std::vector<ItemId> seen_;
  size_t next_seen_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TempFolder folder;
  ByteReader input({data, size});
  Session(folder, input).run();
  return 0;
}
