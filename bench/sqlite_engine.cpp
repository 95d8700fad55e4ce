// The baseline: the same catalogue in SQLite, as a host would keep it there.
//
// Schema: one items table for folders, tracks and images with the
// case-insensitive unique key (kind, parent, name COLLATE NOCASE), and one
// table per category kind (top, mid, low, top-mid, mid-low, top-mid-low)
// with the same reference counts libtunex keeps: a leaf counts its tracks,
// an upper value the values under it. Indexes serve the orders the browsing
// reads: the contents of a folder by name and the tracks of each category
// value by name; the unique keys of the category tables give their values
// by parent and name.
//
// Bookmarks and playlist members are tables of their own in the order they
// were put there; a bookmark also sets the track's mark, as libtunex does.
//
// Settings: synchronous=FULL, the default rollback journal (DELETE mode), a
// page cache large enough to hold the whole database, as libtunex holds its
// whole image. Adding runs in one transaction whose COMMIT is the update
// phase; there is no rebuild phase. Refreshing and deleting are one
// transaction each, and so is each single operation. The open, timed in a
// process of its own, opens the connection and counts the items, which reads
// the schema and one index; SQLite reads the rest of its file only as
// queries ask for it. The first lookup opens it and walks the path with
// prepared statements, without a count.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engines.h"
#include "measure.h"
#include "process.h"

namespace tunex::bench {
namespace {

constexpr int64_t kRoot = -1;

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) !=
        SQLITE_OK) {
      throw Failure(std::string("prepare: ") + sqlite3_errmsg(db) + ": " + sql);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(statement_); }

  Statement& bind(int i, int64_t value) {
    sqlite3_bind_int64(statement_, i, value);
    return *this;
  }
  Statement& bind(int i, const std::u16string& text) {
    sqlite3_bind_text16(statement_, i, text.data(), static_cast<int>(text.size() * 2),
                        SQLITE_STATIC);
    return *this;
  }
  // True while there is a row.
  bool step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code != SQLITE_DONE) throw Failure(std::string("step: ") + sqlite3_errmsg(db_));
    return false;
  }
  void run() {
    while (step()) {
    }
    reset();
  }
  void reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  // The text of a column as a host copies it into its buffer.
  void text(int column, char16_t (&out)[64]) const {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement_, column));
    if (text == nullptr) {
      out[0] = 0;
      return;
    }
    const auto units = static_cast<size_t>(sqlite3_column_bytes16(statement_, column)) / 2;
    const size_t n = std::min<size_t>(units, 63);
    std::copy_n(text, n, out);
    out[n] = 0;
  }
  // The first column of the first row, or -1 when there is none.
  int64_t single() {
    const int64_t value = step() ? integer(0) : -1;
    reset();
    return value;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

void execute(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string what = std::string("exec: ") + (message ? message : "?") + ": " + sql;
    sqlite3_free(message);
    throw Failure(what);
  }
}

const char* const kCategoryTables[6] = {"top", "mid", "low", "top_mid", "mid_low", "top_mid_low"};
enum Category { kTop, kMid, kLow, kTopMid, kMidLow, kTopMidLow };
// The value above each category's values; -1 at a tree's root.
constexpr int kAbove[6] = {-1, -1, -1, kTop, kMid, kTopMid};

constexpr const char* kSchema = R"(
CREATE TABLE items(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, parent INTEGER NOT NULL,
  depth INTEGER NOT NULL, name TEXT NOT NULL, title TEXT, key32 INTEGER, key16 INTEGER,
  extra1 INTEGER, extra2 INTEGER, extra3 INTEGER, extra4 INTEGER, extra5 INTEGER,
  extra6 INTEGER, top_id INTEGER, mid_id INTEGER, low_id INTEGER, top_mid_id INTEGER,
  mid_low_id INTEGER, top_mid_low_id INTEGER, image_id INTEGER NOT NULL DEFAULT 0,
  marks INTEGER NOT NULL DEFAULT 0, child_count INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX items_key ON items(kind, parent, name COLLATE NOCASE);
CREATE INDEX items_by_parent ON items(parent, name);
CREATE INDEX items_by_top ON items(top_id, name);
CREATE INDEX items_by_mid ON items(mid_id, name);
CREATE INDEX items_by_low ON items(low_id, name);
CREATE INDEX items_by_top_mid ON items(top_mid_id, name);
CREATE INDEX items_by_mid_low ON items(mid_low_id, name);
CREATE INDEX items_by_top_mid_low ON items(top_mid_low_id, name);
CREATE TABLE bookmarks(position INTEGER PRIMARY KEY, track INTEGER NOT NULL UNIQUE);
CREATE TABLE playlists(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE playlist_members(playlist INTEGER NOT NULL, position INTEGER NOT NULL,
  track INTEGER NOT NULL, PRIMARY KEY(playlist, position), UNIQUE(playlist, track));
)";

constexpr const char* kFindFolder =
    "SELECT id, depth FROM items WHERE kind = ?1 AND parent = ?2 AND name = ?3 COLLATE NOCASE";
constexpr const char* kFolderPage =
    "SELECT id, kind, name, title FROM items WHERE parent = ?1 AND kind IN (1, 11) ORDER BY name";

std::string category_schema(const char* table) {
  return std::string("CREATE TABLE ") + table +
         "(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL, "
         "ref_count INTEGER NOT NULL, UNIQUE(parent, name));";
}

std::string sql(const char* format, const char* table) {
  char text[256];
  std::snprintf(text, sizeof(text), format, table);
  return text;
}

struct CategoryStatements {
  Statement find, insert, raise, lower, remove;
  Statement values, tracks;

  CategoryStatements(sqlite3* db, const char* table, const char* id_column)
      : find(db, sql("SELECT id FROM %s WHERE parent = ?1 AND name = ?2", table).c_str()),
        insert(db, sql("INSERT INTO %s(parent, name, ref_count) VALUES(?1, ?2, 1)", table).c_str()),
        raise(db, sql("UPDATE %s SET ref_count = ref_count + 1 WHERE id = ?1", table).c_str()),
        lower(db, sql("UPDATE %s SET ref_count = ref_count - 1 WHERE id = ?1 AND ref_count > 0 "
                      "RETURNING ref_count, parent",
                      table)
                      .c_str()),
        remove(db, sql("DELETE FROM %s WHERE id = ?1", table).c_str()),
        values(db, sql("SELECT id, name FROM %s WHERE parent = ?1 ORDER BY name", table).c_str()),
        tracks(db,
               sql("SELECT id, title FROM items WHERE %s = ?1 ORDER BY name", id_column).c_str()) {}
};

// A track's six category ids, in Category order.
using Filing = int64_t[6];

class Database {
 public:
  explicit Database(const std::string& path) : path_(path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw Failure("cannot open " + path);
    execute(db_,
            "PRAGMA synchronous = FULL; PRAGMA journal_mode = DELETE; "
            "PRAGMA cache_size = -2097152;");
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() {
    // Every statement is finalized before the connection closes.
    for (auto* s :
         {&find_item_, &insert_item_, &refile_item_, &filing_of_, &raise_children_,
          &lower_children_, &delete_item_, &children_, &bookmark_, &mark_, &add_member_}) {
      s->reset();
    }
    categories_.clear();
    sqlite3_close(db_);
  }

  void create() {
    execute(db_, kSchema);
    for (const char* table : kCategoryTables) execute(db_, category_schema(table).c_str());
  }
  void prepare() {
    static const char* const kIdColumns[6] = {"top_id",     "mid_id",     "low_id",
                                              "top_mid_id", "mid_low_id", "top_mid_low_id"};
    for (int c = 0; c < 6; ++c) {
      categories_.push_back(
          std::make_unique<CategoryStatements>(db_, kCategoryTables[c], kIdColumns[c]));
    }
    find_item_ = make(kFindFolder);
    insert_item_ = make(
        "INSERT INTO items(kind, parent, depth, name, title, key32, key16, extra1, extra2, "
        "extra3, extra4, extra5, extra6, top_id, mid_id, low_id, top_mid_id, mid_low_id, "
        "top_mid_low_id) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
        "?15, ?16, ?17, ?18, ?19)");
    refile_item_ = make(
        "UPDATE items SET title = ?2, key32 = ?3, key16 = ?4, extra1 = ?5, extra2 = ?6, "
        "extra3 = ?7, extra4 = ?8, extra5 = ?9, extra6 = ?10, top_id = ?11, mid_id = ?12, "
        "low_id = ?13, top_mid_id = ?14, mid_low_id = ?15, top_mid_low_id = ?16 WHERE id = ?1");
    filing_of_ = make(
        "SELECT parent, top_id, mid_id, low_id, top_mid_id, mid_low_id, top_mid_low_id FROM "
        "items WHERE id = ?1");
    raise_children_ = make("UPDATE items SET child_count = child_count + 1 WHERE id = ?1");
    lower_children_ =
        make("UPDATE items SET child_count = child_count - 1 WHERE id = ?1 AND child_count > 0");
    delete_item_ = make("DELETE FROM items WHERE id = ?1");
    children_ = make(kFolderPage);
    bookmark_ = make("INSERT INTO bookmarks(track) VALUES(?1)");
    mark_ = make("UPDATE items SET marks = marks | 1 WHERE id = ?1");
    add_member_ = make(
        "INSERT INTO playlist_members(playlist, position, track) SELECT ?1, "
        "coalesce(max(position), 0) + 1, ?2 FROM playlist_members WHERE playlist = ?1");
  }

  void begin() { execute(db_, "BEGIN"); }
  void commit() { execute(db_, "COMMIT"); }
  int64_t count_items() {
    Statement count(db_, "SELECT count(*) FROM items");
    return count.single();
  }

  // Adds the item, or refreshes the track of the same kind, folder and name.
  // Returns the item's id.
  int64_t add(const Item& item) {
    int64_t parent = kRoot;
    int64_t depth = 1;
    if (!resolve(item.path, &parent, &depth)) throw Failure("a path names nothing");
    const int64_t kind = kKinds[static_cast<int>(item.kind)];
    find_item_->bind(1, kind).bind(2, parent).bind(3, item.name);
    const int64_t existing = find_item_->single();
    if (existing >= 0 && item.kind != ItemKind::kTrack) return existing;

    Filing filing = {};
    if (item.kind == ItemKind::kTrack) {
      if (existing >= 0) release(existing);
      file(item, filing);
    }
    if (existing >= 0) {
      Statement& s = *refile_item_;
      s.bind(1, existing);
      bind_values(s, 2, item);
      for (int c = 0; c < 6; ++c) s.bind(11 + c, filing[c]);
      s.run();
      return existing;
    }
    Statement& s = *insert_item_;
    s.bind(1, kind).bind(2, parent).bind(3, depth).bind(4, item.name);
    if (item.kind != ItemKind::kImage) s.bind(5, item.title);
    bind_values(s, 6, item);
    for (int c = 0; c < 6; ++c) {
      if (item.kind == ItemKind::kTrack) s.bind(14 + c, filing[c]);
    }
    s.run();
    const int64_t id = sqlite3_last_insert_rowid(db_);
    if (parent != kRoot) raise_children_->bind(1, parent).run();
    return id;
  }

  void bookmark(int64_t track) {
    bookmark_->bind(1, track).run();
    mark_->bind(1, track).run();
  }
  int64_t make_playlist(const std::u16string& name) {
    Statement insert(db_, "INSERT INTO playlists(name) VALUES(?1)");
    insert.bind(1, name).run();
    return sqlite3_last_insert_rowid(db_);
  }
  void add_to_playlist(int64_t playlist, int64_t track) {
    add_member_->bind(1, playlist).bind(2, track).run();
  }

  // The first answer after a start: the id of the track at `folder`\`name`
  // and the first page of its folder, with the statements of this alone.
  // False when the path names nothing.
  bool first_lookup(const std::u16string& folder, const std::u16string& name) {
    Statement find(db_, kFindFolder);
    int64_t parent = kRoot;
    for (size_t start = 0; start <= folder.size();) {
      size_t end = folder.find(u'\\', start);
      if (end == std::u16string::npos) end = folder.size();
      component_.assign(folder, start, end - start);
      find.bind(1, 1).bind(2, parent).bind(3, component_);
      parent = find.single();
      if (parent < 0) return false;
      start = end + 1;
    }
    find.bind(1, 11).bind(2, parent).bind(3, name);
    if (find.single() < 0) return false;
    Statement page(db_, kFolderPage);
    page.bind(1, parent);
    uint32_t listed = 0;
    while (listed < kPage && page.step()) {
      page.text(page.integer(1) == 1 ? 2 : 3, name_);
      ++listed;
    }
    page.reset();
    return listed > 0;
  }

  void remove(int64_t id) {
    const int64_t parent = release(id);
    delete_item_->bind(1, id).run();
    if (parent != kRoot) lower_children_->bind(1, parent).run();
  }

  // The contents of a folder, recursively; returns the items listed.
  uint64_t browse_folders(int64_t folder) {
    std::vector<int64_t> sub_folders;
    uint64_t listed = 0;
    Statement& s = *children_;
    s.bind(1, folder);
    while (s.step()) {
      const bool is_folder = s.integer(1) == 1;
      s.text(is_folder ? 2 : 3, name_);
      if (is_folder) sub_folders.push_back(s.integer(0));
      ++listed;
    }
    s.reset();
    for (const int64_t sub : sub_folders) listed += browse_folders(sub);
    return listed;
  }

  // The values of `category` under `parent` and, for each, its tracks and
  // the values below it; returns the items listed.
  uint64_t browse_values(int category, int64_t parent) {
    std::vector<int64_t> values;
    CategoryStatements& c = *categories_[category];
    c.values.bind(1, parent);
    while (c.values.step()) {
      c.values.text(1, name_);
      values.push_back(c.values.integer(0));
    }
    c.values.reset();
    uint64_t listed = values.size();
    for (const int64_t value : values) {
      c.tracks.bind(1, value);
      while (c.tracks.step()) {
        c.tracks.text(1, name_);
        ++listed;
      }
      c.tracks.reset();
      for (int below = 0; below < 6; ++below) {
        if (kAbove[below] == category) listed += browse_values(below, value);
      }
    }
    return listed;
  }

 private:
  static constexpr int64_t kKinds[3] = {1, 11, 12};

  std::unique_ptr<Statement> make(const char* text) {
    return std::make_unique<Statement>(db_, text);
  }

  static void bind_values(Statement& s, int first, const Item& item) {
    s.bind(first, item.key32);
    if (item.kind != ItemKind::kTrack) return;
    s.bind(first + 1, item.key16)
        .bind(first + 2, item.size)
        .bind(first + 3, item.mtime)
        .bind(first + 4, item.length_ms)
        .bind(first + 5, 320)
        .bind(first + 6, 44100)
        .bind(first + 7, item.year);
  }

  bool resolve(const std::u16string& path, int64_t* parent, int64_t* depth) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find(u'\\', start);
      if (end == std::u16string::npos) end = path.size();
      if (end > start) {
        component_.assign(path, start, end - start);
        find_item_->bind(1, 1).bind(2, *parent).bind(3, component_);
        const int64_t folder = find_item_->single();
        if (folder < 0) return false;
        *parent = folder;
        ++*depth;
      }
      start = end + 1;
    }
    return true;
  }

  // Finds or creates the track's six values, in the order libtunex files
  // them, and counts the track in them.
  void file(const Item& item, Filing& filing) {
    const std::u16string* names[6] = {&item.genre,  &item.artist, &item.album,
                                      &item.artist, &item.album,  &item.album};
    bool created[6] = {};
    for (int c = 0; c < 6; ++c) {
      const int above = kAbove[c];
      const int64_t parent = above < 0 ? 0 : filing[above];
      CategoryStatements& s = *categories_[c];
      s.find.bind(1, parent).bind(2, *names[c]);
      filing[c] = s.find.single();
      const bool leaf = c == kLow || c == kMidLow || c == kTopMidLow;
      if (filing[c] >= 0) {
        if (leaf) s.raise.bind(1, filing[c]).run();
        continue;
      }
      s.insert.bind(1, parent).bind(2, *names[c]).run();
      filing[c] = sqlite3_last_insert_rowid(db_);
      created[c] = true;
      if (above >= 0 && !created[above]) categories_[above]->raise.bind(1, parent).run();
    }
  }

  // Drops the track's counts along its three chains, leaf upward, deleting
  // the values that fall to 0. Returns the track's parent.
  int64_t release(int64_t id) {
    Statement& s = *filing_of_;
    s.bind(1, id);
    if (!s.step()) throw Failure("no such item");
    const int64_t parent = s.integer(0);
    Filing filing;
    for (int c = 0; c < 6; ++c) filing[c] = s.integer(1 + c);
    s.reset();
    for (const int leaf : {kTopMidLow, kMidLow, kLow}) {
      int64_t value = filing[leaf];
      for (int c = leaf; c >= 0; c = kAbove[c]) {
        CategoryStatements& cs = *categories_[c];
        cs.lower.bind(1, value);
        if (!cs.lower.step()) {
          cs.lower.reset();
          break;
        }
        const int64_t left = cs.lower.integer(0);
        const int64_t above = cs.lower.integer(1);
        cs.lower.reset();
        if (left != 0) break;
        cs.remove.bind(1, value).run();
        value = above;
      }
    }
    return parent;
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  std::vector<std::unique_ptr<CategoryStatements>> categories_;
  std::unique_ptr<Statement> find_item_, insert_item_, refile_item_, filing_of_, raise_children_,
      lower_children_, delete_item_, children_, bookmark_, mark_, add_member_;
  std::u16string component_;
  char16_t name_[64] = {};
};

}  // namespace

RunResult run_sqlite(const Catalogue& catalogue, const std::string& folder) {
  RunResult r{};
  std::fill(std::begin(r.seconds), std::end(r.seconds), -1.0);
  Meter meter(r, Counting::kProcess, {});
  const std::string path = folder + "/catalogue.sqlite";
  std::remove(path.c_str());
  try {
    auto db = std::make_unique<Database>(path);
    db->create();
    db->prepare();
    std::vector<int64_t> ids;  // of the tracks, by ordinal
    meter.phase(kAdd, [&] {
      db->begin();
      catalogue.for_each_item([&](const Item& item) {
        const int64_t id = db->add(item);
        if (item.kind == ItemKind::kTrack) ids.push_back(id);
      });
    });
    meter.phase(kUpdate, [&] { db->commit(); });
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) r.file_bytes[0] = static_cast<uint64_t>(st.st_size);

    db.reset();
    db = std::make_unique<Database>(path);
    db->prepare();
    meter.phase(kBrowse, [&] {
      r.browsed = db->browse_folders(kRoot);
      for (const int root : {kTop, kMid, kLow}) r.browsed += db->browse_values(root, 0);
    });

    std::vector<Item> refreshed;
    std::vector<Item> refreshed_one(kSingleOps);
    catalogue.for_each_item([&](const Item& item) {
      if (item.kind != ItemKind::kTrack) return;
      if (Catalogue::refreshed(item.ordinal)) refreshed.push_back(Catalogue::refreshed_copy(item));
      for (int i = 0; i < kSingleOps; ++i) {
        if (catalogue.single_track(0, i) == item.ordinal) {
          refreshed_one[i] = Catalogue::refreshed_copy(item);
        }
      }
    });
    // Each in a transaction of its own.
    const auto transaction = [&](auto work) {
      db->begin();
      work();
      db->commit();
    };
    meter.phase(kRefresh, [&] {
      transaction([&] {
        for (const Item& item : refreshed) db->add(item);
      });
    });
    meter.phase(kDelete, [&] {
      transaction([&] {
        for (uint32_t ordinal = 0; ordinal < ids.size(); ++ordinal) {
          if (Catalogue::deleted(ordinal)) db->remove(ids[ordinal]);
        }
      });
    });
    const auto track = [&](int phase, int i) {
      return ids[catalogue.single_track(phase - kRefreshOne, i)];
    };
    meter.single_operations(kRefreshOne,
                            [&](int i) { transaction([&] { db->add(refreshed_one[i]); }); });
    meter.single_operations(kDeleteOne,
                            [&](int i) { transaction([&] { db->remove(track(kDeleteOne, i)); }); });
    meter.single_operations(
        kBookmarkOne, [&](int i) { transaction([&] { db->bookmark(track(kBookmarkOne, i)); }); });
    int64_t playlist = 0;
    transaction([&] { playlist = db->make_playlist(u"Bench"); });
    meter.single_operations(kPlaylistEdit, [&](int i) {
      transaction([&] { db->add_to_playlist(playlist, track(kPlaylistEdit, i)); });
    });
  } catch (const std::exception& failure) {
    std::snprintf(r.error, sizeof(r.error), "%s", failure.what());
    return r;
  }
  r.peak_kib = peak_memory_kib();
  r.ok = true;
  return r;
}

OpenResult open_sqlite(const std::string& folder) {
  OpenResult result{-1, 0};
  try {
    const double start = now_seconds();
    auto db = std::make_unique<Database>(folder + "/catalogue.sqlite");
    db->count_items();
    db->prepare();
    const double opened = now_seconds() - start;
    result.huge_kib = huge_page_kib();
    result.seconds = opened + timed([&] { db.reset(); });
  } catch (const std::exception&) {
    result.seconds = -1;
  }
  return result;
}

OpenResult first_lookup_sqlite(const std::string& folder, const std::u16string& track_folder,
                               const std::u16string& track_name) {
  OpenResult result{-1, 0};
  try {
    std::unique_ptr<Database> db;
    bool found = false;
    const double seconds = timed([&] {
      db = std::make_unique<Database>(folder + "/catalogue.sqlite");
      found = db->first_lookup(track_folder, track_name);
    });
    result.huge_kib = huge_page_kib();
    if (found) result.seconds = seconds;
  } catch (const std::exception&) {
    result.seconds = -1;
  }
  return result;
}

}  // namespace tunex::bench
