// A catalogue written by one build is read by the other: the Linux library
// and the Windows DLL must agree on every byte and every view. Each build
// writes the same catalogue into a folder of its own under the folder that
// TUNEX_SHARED_CATALOGUES names, then reads every other build's folder found
// there. CI runs the native suite, then the Windows one, then the native
// one again, so each build reads the other's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/records.h"
#include "support/scratch.h"
#include "tunex.h"

namespace tunex {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr const char* kThisBuild = "win32";
#else
constexpr const char* kThisBuild = "linux";
#endif
constexpr const char* kBuilds[] = {"linux", "win32"};

// The folder as the library takes it, with a trailing separator. Under Wine
// a POSIX path is reached through the drive that maps the root.
std::string library_folder(const fs::path& folder) {
  std::string text = folder.string() + "/";
#ifdef _WIN32
  if (!text.empty() && text[0] == '/') text = "Z:" + text;
#endif
  return text;
}

const uint16_t* text(const std::u16string& s) {
  return reinterpret_cast<const uint16_t*>(s.c_str());
}

ItemId id_of(int db, const std::string& path) {
  ItemId id = 0;
  EXPECT_EQ(TUNEX_get_id(db, text(test::u16(path)), &id), 0) << path;
  return id;
}

// Folders, tracks with non-ASCII names, images, playlists, bookmarks, the
// recycle list, links, a deletion leaving a free slot, and the play counter.
void build_catalogue(int db) {
  using test::add;
  add(db, test::folder_record("", "Música"));
  add(db, test::folder_record("Música", "Ελληνικά"));
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    add(db, test::track_record(
                {i % 2 ? "Música" : "Música\\Ελληνικά", "track" + n + ".flac", "Заголовок " + n,
                 i % 3 ? "Rock" : "Jazz", "Artist " + std::to_string(i % 4),
                 "Album 𐐀" + std::to_string(i % 5), uint32_t(1000 - i), uint16_t(i)}));
  }
  add(db, test::image_record("Música", "cover.jpg"));
  ASSERT_EQ(TUNEX_reset_node(db), 0);

  const ItemId a = id_of(db, "Música\\track1.flac");
  const ItemId b = id_of(db, "Música\\Ελληνικά\\track2.flac");
  const ItemId members[] = {a, b, a};
  ItemId playlist = 0;
  ASSERT_EQ(TUNEX_add_playlist(db, text(u"Ζ road"), 3, members, &playlist), 0);
  ASSERT_EQ(TUNEX_add_playlist(db, text(u"another"), 1, members, &playlist), 0);
  ASSERT_EQ(TUNEX_insert_file_bookmark(db, b), 0);
  ASSERT_EQ(TUNEX_insert_file_recycle(db, a), 0);
  ASSERT_EQ(TUNEX_link_image(db, id_of(db, "Música\\cover.jpg"), a), 0);
  ASSERT_EQ(TUNEX_delete_file(db, id_of(db, "Música\\Ελληνικά\\track4.flac")), 0);
  ASSERT_EQ(TUNEX_update_playinfo_count(db, 77), 0);
  ASSERT_EQ(TUNEX_update(db), 0);
}

// Every view a host has of the catalogue, as text: each folder's contents
// and each list in every order, with names, marks, paths, images and the
// properties of each item found.
std::vector<std::string> views(int db) {
  std::vector<std::string> seen;
  std::vector<ItemId> folders = {0x01000000};
  const ItemId lists[] = {0x02000000, 0x03000000, 0x04000000, 0x05000000, 0x06000000,
                          0x07000000, 0x08000000, 0x09000000, 0x0A000000, 0x0B000000};
  for (size_t next = 0; next < folders.size(); ++next) {
    for (const int order : {LIST_ORDER_NAME, LIST_ORDER_KEY32, LIST_ORDER_KEY16}) {
      uint32_t count = 0;
      FolderCursor* cursor = nullptr;
      if (TUNEX_open_folder(db, folders[next], order, &count, &cursor) != 0) continue;
      for (uint32_t n = 8; n == 8;) {
        FolderItem2 items[8] = {};  // marks are written for tracks only
        TUNEX_find_folder2(db, cursor, &n, items);
        for (uint32_t i = 0; i < n; ++i) {
          std::string line = std::to_string(items[i].id) + " " + std::to_string(items[i].marks);
          for (uint16_t unit : test::field_text(items[i].name, 64)) {
            line += " " + std::to_string(unit);
          }
          uint16_t path[256] = {};
          line += " path " + std::to_string(TUNEX_get_path(db, items[i].id, path));
          for (size_t u = 0; path[u] != 0; ++u) line += " " + std::to_string(path[u]);
          line += " image " + std::to_string(TUNEX_get_image(db, items[i].id, path));
          PropatyView view{};
          TUNEX_get_propaty_file(db, items[i].id, &view);
          line += " key32 " + std::to_string(view.key32) + " key16 " + std::to_string(view.key16);
          seen.push_back(line);
          if ((items[i].id >> 24) == KIND_FOLDER && order == LIST_ORDER_NAME) {
            folders.push_back(items[i].id);
          }
        }
      }
      TUNEX_close_folder(db, cursor);
    }
    if (next == 0) folders.insert(folders.end(), std::begin(lists), std::end(lists));
  }
  int plays = 0;
  TUNEX_get_playinfo(db, &plays);
  seen.push_back("plays " + std::to_string(plays));
  return seen;
}

// The files' bytes but for each header's creation time, which differs.
std::vector<uint8_t> without_created(std::vector<uint8_t> bytes) {
  for (size_t i = 16; i < 20 && i < bytes.size(); ++i) bytes[i] = 0;
  return bytes;
}

TEST(PortabilityTest, CatalogueReadsTheSameOnEveryBuild) {
  const char* shared = std::getenv("TUNEX_SHARED_CATALOGUES");
  if (shared == nullptr) GTEST_SKIP() << "TUNEX_SHARED_CATALOGUES names no shared folder";
  TUNEX_init(0);
  const fs::path own = fs::path(shared) / kThisBuild;
  fs::remove_all(own);
  fs::create_directories(own);
  int db = -1;
  ASSERT_EQ(TUNEX_open(library_folder(own).c_str(), &db), 0);
  build_catalogue(db);
  const std::vector<std::string> expected = views(db);
  ASSERT_GT(expected.size(), 40u);
  TUNEX_close(db);

  int read = 0;
  for (const char* build : kBuilds) {
    const fs::path other = fs::path(shared) / build;
    if (build == std::string(kThisBuild) || !fs::exists(other / kIndexFileName)) continue;
    SCOPED_TRACE(std::string("catalogue written by the ") + build + " build");
    for (const char* file : kTableFileNames) {
      std::ifstream a(own / file, std::ios::binary), b(other / file, std::ios::binary);
      const std::vector<uint8_t> mine{std::istreambuf_iterator<char>(a), {}};
      const std::vector<uint8_t> theirs{std::istreambuf_iterator<char>(b), {}};
      EXPECT_EQ(without_created(mine), without_created(theirs)) << file;
    }
    ASSERT_EQ(TUNEX_open(library_folder(other).c_str(), &db), 0);
    EXPECT_EQ(views(db), expected);
    TUNEX_close(db);
    ++read;
  }
  TUNEX_destroy();
  std::printf("read %d catalogue(s) written by another build\n", read);
}

}  // namespace
}  // namespace tunex
