// Writes the seed inputs of the fuzz targets into <folder>/fuzz_tables and
// <folder>/fuzz_calls: the table files of a small catalogue made through the
// library, and call sequences that build and browse one.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/calls.h"
#include "fuzz/fuzz_support.h"
#include "storage/file_names.h"
#include "tunex.h"

namespace fs = std::filesystem;

namespace {

using tunex::fuzz::ByteWriter;
using tunex::fuzz::Call;
using tunex::fuzz::IdSource;
using tunex::fuzz::RecordKind;
using tunex::fuzz::TempFolder;

void set_text(uint16_t* field, size_t units, const std::string& ascii) {
  // A text of `units` characters or more fills the field and leaves no terminator.
  for (size_t i = 0; i < units; ++i) field[i] = i < ascii.size() ? ascii[i] : 0;
}

PropatyRecord item(uint32_t kind, const std::string& path, const std::string& name) {
  PropatyRecord record{};
  record.kind = kind << 24;
  set_text(record.path, std::size(record.path), path);
  set_text(record.name, std::size(record.name), name);
  return record;
}

PropatyRecord track(const std::string& name, const std::string& title, const std::string& top,
                    const std::string& mid, const std::string& low, uint32_t key32) {
  PropatyRecord record = item(KIND_TRACK, "Music", name);
  set_text(record.title, std::size(record.title), title);
  set_text(record.top_name, std::size(record.top_name), top);
  set_text(record.mid_name, std::size(record.mid_name), mid);
  set_text(record.low_name, std::size(record.low_name), low);
  record.key32 = key32;
  record.key16 = static_cast<uint16_t>(key32 % 7);
  return record;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_seed(const fs::path& folder, const std::string& name,
                const std::vector<uint8_t>& bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A folder, three tracks under two artists, an image linked to one of them,
// a bookmark and a playlist, written back.
bool make_catalogue(const std::string& base) {
  TUNEX_init(0);
  int db = -1;
  if (TUNEX_open(base.c_str(), &db) != 0) return false;
  PropatyRecord records[] = {
      item(KIND_FOLDER, "", "Music"),
      track("one.mp3", "One", "Rock", "Alpha", "First", 3),
      track("two.mp3", "Two", "Rock", "Beta", "Second", 1),
      track("three.mp3", "Three", "Jazz", "Alpha", "First", 2),
      item(KIND_IMAGE, "Music", "cover.jpg"),
  };
  // The add call leaves each record's id in the array, and the link, bookmark and playlist calls
  // take their ids from there, so it has to come first. After a failure the remaining steps are
  // skipped.
  bool made = TUNEX_add_propaty_file(db, std::size(records), records) == 0 &&
              TUNEX_reset_node(db) == 0 &&
              TUNEX_link_image(db, records[4].id, records[1].id) == 0 &&
              TUNEX_insert_file_bookmark(db, records[2].id) == 0;
  const uint16_t name[32] = {'M', 'i', 'x'};
  const ItemId members[] = {records[3].id, records[1].id};
  ItemId playlist = 0;
  // The write-back comes last so that the link, bookmark and playlist are in the files table_seeds
  // reads.
  made = made && TUNEX_add_playlist(db, name, 2, members, &playlist) == 0 && TUNEX_update(db) == 0;
  TUNEX_destroy();
  return made;
}

void table_seeds(const fs::path& out) {
  const TempFolder folder;
  const std::string& base = folder.database(0);
  if (!make_catalogue(base)) {
    std::fprintf(stderr, "fuzz_seeds: the seed catalogue could not be made\n");
    std::exit(1);
  }
  std::vector<uint8_t> files[3];
  for (int i = 0; i < 3; ++i) files[i] = read_file(base + tunex::kTableFileNames[i]);
  ByteWriter all;
  // Choice 3 means all three files: two 16-bit lengths follow, and the detail file takes the rest.
  // The first two files must stay below 65536 bytes for their lengths to fit.
  all.u8(3);
  all.u16(static_cast<uint16_t>(files[0].size()));
  all.u16(static_cast<uint16_t>(files[1].size()));
  for (const std::vector<uint8_t>& file : files) all.append(file);
  write_seed(out, "catalogue", all.bytes());
  for (uint8_t i = 0; i < 3; ++i) {
    ByteWriter one;
    one.u8(i);
    one.append(files[i]);
    write_seed(out, tunex::kTableFileNames[i], one.bytes());
  }
}

// Writes calls in the encoding fuzz_calls.cpp describes.
class Script {
 public:
  // Each method appends bytes and returns the script, so a chain must follow the order in which
  // fuzz_calls.cpp reads the arguments. Nothing checks this: one byte too few or too many makes
  // the session take its next opcode from the wrong place.
  Script& call(Call call) { return byte(static_cast<uint8_t>(call)); }
  Script& byte(uint8_t value) {
    out_.u8(value);
    return *this;
  }
  Script& u16(uint16_t value) {
    out_.u16(value);
    return *this;
  }
  Script& db() { return byte(0); }
  // `n` counts ids in the order the session saw them, from 0, and wraps at the number seen.
  Script& seen_id(uint8_t n) { return byte(static_cast<uint8_t>(IdSource::kSeen)).byte(n); }
  // `n` indexes kSpecialIds: 0 is ROOT_ID, 1 the folder kind with index 0.
  Script& special_id(uint8_t n) { return byte(static_cast<uint8_t>(IdSource::kSpecial)).byte(n); }
  Script& text(const std::string& ascii) {
    out_.text(ascii);
    return *this;
  }
  // A record of `kind` with a path, name, title and categories; key32 and
  // key16 small; id kSpecial 0 (ROOT_ID, ignored by adding).
  Script& record(RecordKind kind, const std::string& path, const std::string& name,
                 const std::string& title = "", const std::string& top = "",
                 const std::string& mid = "", const std::string& low = "") {
    // key32 is the length of the name, 5 for a.mp3, and key16 is 0. `kind` must not be kRaw, whose
    // 4 extra bytes are not written here.
    byte(static_cast<uint8_t>(kind)).text(path).text(name).text(title).text(top).text(mid);
    return text(low).u16(static_cast<uint16_t>(name.size())).byte(0).special_id(0);
  }
  const std::vector<uint8_t>& bytes() const { return out_.bytes(); }

 private:
  ByteWriter out_;
};

Script add_catalogue() {
  Script s;
  // The count is taken modulo 4, so 3 records is the largest batch and the image needs a second
  // call. Once all are added, the seen ids are 0 the folder, 1 a.mp3, 2 b.mp3 and 3 the image; the
  // scripts built on this one rely on that order.
  s.call(Call::kAddFiles).db().byte(3);
  s.record(RecordKind::kFolder, "", "Music");
  s.record(RecordKind::kTrack, "Music", "a.mp3", "A", "Rock", "Alpha", "First");
  s.record(RecordKind::kTrack, "music", "b.mp3", "B", "Rock", "Beta", "Second");
  s.call(Call::kAddFiles).db().byte(1).record(RecordKind::kImage, "Music", "c.jpg");
  s.call(Call::kResetNode).db();
  return s;
}

void call_seeds(const fs::path& out) {
  // Browse the folder tree and a category value's tracks.
  Script browse = add_catalogue();
  browse.call(Call::kOpenFolder).db().byte(0).byte(0).special_id(1).u16(LIST_ORDER_NAME);
  // 0x80 | 8 asks for names, through TUNEX_find_folder2, with room for 8 % 9 = 8 items. The ids it
  // returns join the seen ones after the first four, so 0 to 3 keep their meaning.
  browse.call(Call::kFindFolder).db().byte(0).byte(0x80 | 8).byte(0);
  browse.call(Call::kOpenFolder).db().byte(1).byte(0).seen_id(0).u16(LIST_ORDER_NAME);
  browse.call(Call::kFindFolder).db().byte(1).byte(0x80 | 8).byte(0);
  browse.call(Call::kOpenFolder).db().byte(2).byte(0);
  browse.byte(static_cast<uint8_t>(IdSource::kKindIndex)).byte(KIND_TOP).byte(1);
  // LIST_GROUP_TOP asks the category value for its tracks instead of its sub-values.
  browse.u16(LIST_ORDER_KEY32 | LIST_GROUP_TOP);
  browse.call(Call::kFindFolder).db().byte(2).byte(4).byte(0);
  browse.call(Call::kQuery).db().byte(1).byte(0).seen_id(2);
  write_seed(out, "browse", browse.bytes());

  // Lists edited under kept cursors, then written back, closed and reopened.
  Script edit = add_catalogue();
  edit.call(Call::kOpenFolder).db().byte(0).byte(0);
  edit.byte(static_cast<uint8_t>(IdSource::kKindIndex)).byte(KIND_TRACK).byte(0);
  edit.u16(LIST_ORDER_NAME);
  edit.call(Call::kMembership).db().byte(0).seen_id(1);
  edit.call(Call::kAddPlaylist).db().byte(0).text("Mix").byte(2).seen_id(1).seen_id(2);
  // The new playlist is seen id 4. After it come a count of one edit, then track 1 with operation
  // 2.
  edit.call(Call::kUpdatePlaylist).db().byte(0).seen_id(4).byte(1).seen_id(1).byte(2);
  edit.call(Call::kFindFolder).db().byte(0).byte(8).byte(0);
  edit.call(Call::kLinkImage).db().byte(0).seen_id(3).seen_id(1);
  edit.call(Call::kUpdate).db();
  edit.call(Call::kClose).db();
  edit.call(Call::kOpen).byte(0);
  // Cursor 0 dates from before the close, so the reopened slot is handed a stale pointer.
  edit.call(Call::kFindFolder).db().byte(0).byte(0x80 | 8).byte(0);
  edit.call(Call::kDeleteFile).db().seen_id(0);
  edit.call(Call::kResetNode).db();
  write_seed(out, "edit", edit.bytes());

  // Single edits of a catalogue reopened from its files, whose image has
  // nothing marked to write until they mark it.
  Script reopened = add_catalogue();
  reopened.call(Call::kAddPlaylist).db().byte(0).text("Mix").byte(1).seen_id(1);
  reopened.call(Call::kUpdate).db();
  reopened.call(Call::kClose).db();
  reopened.call(Call::kOpen).byte(0);
  // Seen ids outlast the close, since the session holds them and not the slot. Membership 0 adds a
  // bookmark; 2, on the next line, inserts into the recycle list.
  reopened.call(Call::kMembership).db().byte(0).seen_id(2);
  reopened.call(Call::kMembership).db().byte(2).seen_id(1);
  // Choice 0 is TUNEX_update_playinfo, which takes no count, but the session still reads the 4
  // count bytes, so the two zeros must be there.
  reopened.call(Call::kPlayInfo).db().byte(0).byte(0).u16(0).u16(0);
  reopened.call(Call::kLinkImage).db().byte(0).seen_id(3).seen_id(2);
  reopened.call(Call::kUpdatePlaylist).db().byte(0).seen_id(4).byte(1).seen_id(2).byte(1);
  reopened.call(Call::kRenamePlaylist).db().byte(0).seen_id(4).text("Max");
  write_seed(out, "reopened", reopened.bytes());

  // Lists and chunks grown past their first chunk, written, reopened and
  // grown again.
  Script many;
  many.call(Call::kAddFiles).db().byte(1).record(RecordKind::kFolder, "", "Music");
  // A count byte of 130 is not below 0x80, so it gives 130 + 872 = 1002 copies, two more than a
  // detail chunk's 1000 records. Of these the first and last ids are seen, as 1 and 2.
  many.call(Call::kAddMany).db().byte(130);
  many.record(RecordKind::kTrack, "Music", "t", "T", "Rock", "Artist", "Album");
  many.call(Call::kResetNode).db();
  many.call(Call::kDeleteFile).db().seen_id(1);
  many.call(Call::kUpdate).db();
  many.call(Call::kClose).db();
  many.call(Call::kOpen).byte(0);
  // Below 0x80 the count is one more than the byte: 21 copies.
  many.call(Call::kAddMany).db().byte(20);
  many.record(RecordKind::kTrack, "Music", "u", "U", "Jazz", "Other", "Album");
  many.call(Call::kResetNode).db();
  write_seed(out, "many", many.bytes());

  // Adding and moving while allocations fail.
  Script faults;
  // The zero mask picks no file operation, and 5 is the allocation to fail. The plan goes in
  // before the first record, so it covers the adding as well.
  faults.call(Call::kFault).u16(0).byte(0).byte(5).byte(0);
  faults.call(Call::kAddFiles).db().byte(2);
  faults.record(RecordKind::kFolder, "", "Music");
  faults.record(RecordKind::kTrack, "Music", "a.mp3", "A", "Rock", "Alpha", "First");
  faults.call(Call::kUpdateFile).db().byte(1).byte(0).record(RecordKind::kTrack, "", "a.mp3");
  faults.call(Call::kUpdate).db();
  write_seed(out, "faults", faults.bytes());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
    return 2;
  }
  const fs::path out = argv[1];
  // Ends the program with 1 when the catalogue cannot be made, before any call seed is written.
  table_seeds(out / "fuzz_tables");
  call_seeds(out / "fuzz_calls");
  return 0;
}
