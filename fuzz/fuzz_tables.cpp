// Opens table files made of fuzzer bytes and browses everything in them as a
// player does, then rebuilds the lists and checks the round trip through
// the files (see expect_round_trip).
//
// Input: a choice byte, then the file bytes. Its low two bits choose the
// files: 0 the index file, 1 the attribute file, 2 the detail file, each
// alone (the library creates the missing ones), 3 all three, split by two
// 16-bit lengths that follow (index file, attribute file; the detail file
// takes the rest). Bit 2 browses in exec mode 0, which shows category values
// that no track references.
#include <string>

#include "fuzz/fuzz_support.h"
#include "storage/file_names.h"
#include "tunex.h"

namespace {

using tunex::fuzz::ByteReader;
using tunex::fuzz::expect_round_trip;
using tunex::fuzz::sweep;
using tunex::fuzz::TempFolder;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TempFolder folder;
  folder.clear();
  const std::string& base = folder.database(0);
  ByteReader input({data, size});
  const uint8_t choice = input.u8();
  if ((choice & 3) < 3) {
    folder.write(base + tunex::kTableFileNames[choice & 3], input.rest());
  } else {
    const uint16_t index_size = input.u16();
    const uint16_t attribute_size = input.u16();
    folder.write(base + tunex::kTableFileNames[0], input.take(index_size));
    folder.write(base + tunex::kTableFileNames[1], input.take(attribute_size));
    folder.write(base + tunex::kTableFileNames[2], input.rest());
  }

  TUNEX_init(0);
  TUNEX_set_execmode(choice & 4 ? 0 : 1, 0);
  int db = -1;
  if (TUNEX_open(base.c_str(), &db) == 0) {
    sweep(db);
    TUNEX_reset_node(db);
    expect_round_trip(db, base);
  }
  TUNEX_destroy();
  return 0;
}
