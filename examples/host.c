/* A host of libtunex in plain C99: it makes a catalogue in the folder named
 * on its command line, adds a folder and two tracks, rebuilds the index
 * lists, browses, makes a playlist, writes everything back, opens the
 * catalogue again to read it, and deletes it at the end. Every call's result
 * is checked; the first unexpected one ends the program with status 1.
 *
 *   tunex-example DB_FOLDER      (an existing folder without a catalogue)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tunex.h"

static void expect(int result, int expected, const char* call) {
  if (result != expected) {
    fprintf(stderr, "%s returned %d, expected %d\n", call, result, expected);
    exit(1);
  }
}

static void expect_true(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "unexpected: %s\n", what);
    exit(1);
  }
}

/* Texts are UTF-16; these are ASCII, whose units are their bytes. The field
 * is zeroed first, so the text ends with a NUL when it is shorter. */
static void set_text(uint16_t* field, size_t units, const char* text) {
  size_t i;
  memset(field, 0, units * sizeof(uint16_t));
  for (i = 0; i < units && text[i] != 0; ++i) field[i] = (unsigned char)text[i];
}

static int text_is(const uint16_t* units, const char* text) {
  size_t i = 0;
  for (; text[i] != 0; ++i) {
    if (units[i] != (unsigned char)text[i]) return 0;
  }
  return units[i] == 0;
}

#define SET(field, text) set_text(field, sizeof(field) / sizeof(uint16_t), text)

static void track(PropatyRecord* record, const char* name, const char* title, uint16_t number) {
  memset(record, 0, sizeof(*record));
  record->kind = (uint32_t)KIND_TRACK << 24;
  SET(record->path, "Music");
  SET(record->name, name);
  SET(record->title, title);
  SET(record->top_name, "Rock");
  SET(record->mid_name, "The Examples");
  SET(record->low_name, "First Light");
  record->key16 = number;
}

int main(int argc, char** argv) {
  char folder[240];
  char detail_file[256];
  int db = -1;
  PropatyRecord records[3];
  FolderCursor* cursor = NULL;
  FolderItem2 items[2];
  uint32_t count = 0;
  uint32_t n = 0;
  ItemId members[2];
  ItemId playlist = 0;
  ItemId found = 0;
  uint16_t text[256];
  PropatyView view;
  FILE* existing;
  size_t length;

  if (argc != 2 || strlen(argv[1]) + 2 > sizeof(folder)) {
    fprintf(stderr, "usage: %s DB_FOLDER\n", argv[0]);
    return 2;
  }
  /* The library puts the file names right after the folder text: without a
   * trailing separator the files would land beside the folder. */
  strcpy(folder, argv[1]);
  length = strlen(folder);
  if (length == 0 || (folder[length - 1] != '/' && folder[length - 1] != '\\')) {
    strcat(folder, "/");
  }
  sprintf(detail_file, "%sDATADTL.DAT", folder);
  existing = fopen(detail_file, "rb");
  if (existing != NULL) {
    fclose(existing);
    fprintf(stderr, "%s holds a catalogue already; this example leaves it alone\n", folder);
    return 2;
  }

  /* Once per process, before anything else; both slots start free. */
  expect(TUNEX_init(0), TUNEX_OK, "TUNEX_init");
  expect(TUNEX_open(folder, &db), TUNEX_OK, "TUNEX_open");

  /* A folder at the top (empty path) and two tracks in it, in one batch:
   * each record's id is filled in as it is added. */
  memset(&records[0], 0, sizeof(records[0]));
  records[0].kind = (uint32_t)KIND_FOLDER << 24;
  SET(records[0].name, "Music");
  track(&records[1], "01 Dawn.flac", "Dawn", 1);
  track(&records[2], "02 Dusk.flac", "Dusk", 2);
  expect(TUNEX_add_propaty_file(db, 3, records), TUNEX_OK, "TUNEX_add_propaty_file");
  expect_true(records[1].id >> 24 == KIND_TRACK, "a track's id has the track kind");

  /* Browsing reads the index lists, which adding leaves as they were. */
  expect(TUNEX_reset_node(db), TUNEX_OK, "TUNEX_reset_node");

  /* The folder's contents by name, one item per call to show the paging. */
  expect(TUNEX_open_folder(db, records[0].id, LIST_ORDER_NAME, &count, &cursor), TUNEX_OK,
         "TUNEX_open_folder (folder)");
  expect_true(count == 2, "the folder holds two tracks");
  n = 1;
  expect(TUNEX_find_folder2(db, cursor, &n, items), TUNEX_OK, "TUNEX_find_folder2");
  expect_true(n == 1 && items[0].id == records[1].id && text_is(items[0].name, "Dawn"),
              "Dawn comes first");
  n = 1;
  expect(TUNEX_find_folder2(db, cursor, &n, items), TUNEX_OK, "TUNEX_find_folder2");
  expect_true(n == 1 && text_is(items[0].name, "Dusk"), "then Dusk");
  n = 1;
  expect(TUNEX_find_folder2(db, cursor, &n, items), TUNEX_OK, "TUNEX_find_folder2");
  expect_true(n == 0, "then nothing");
  expect(TUNEX_close_folder(db, cursor), TUNEX_OK, "TUNEX_close_folder");

  /* Every genre: an id with index 0 names the whole list of its kind. */
  expect(TUNEX_open_folder(db, (ItemId)KIND_TOP << 24, LIST_ORDER_NAME, &count, &cursor), TUNEX_OK,
         "TUNEX_open_folder (genres)");
  n = 2;
  expect(TUNEX_find_folder2(db, cursor, &n, items), TUNEX_OK, "TUNEX_find_folder2");
  expect_true(n == 1 && text_is(items[0].name, "Rock"), "one genre, Rock");
  expect(TUNEX_close_folder(db, cursor), TUNEX_OK, "TUNEX_close_folder");

  /* A playlist of both tracks, Dusk first; the name buffer holds 32 units. */
  members[0] = records[2].id;
  members[1] = records[1].id;
  set_text(text, 32, "Evening");
  expect(TUNEX_add_playlist(db, text, 2, members, &playlist), TUNEX_OK, "TUNEX_add_playlist");
  expect(TUNEX_open_folder(db, playlist, LIST_ORDER_NAME, &count, &cursor), TUNEX_OK,
         "TUNEX_open_folder (playlist)");
  expect_true(count == 2, "the playlist has two members");
  expect(TUNEX_close_folder(db, cursor), TUNEX_OK, "TUNEX_close_folder");

  /* Nothing is on disk before this; closing without it loses the edits. */
  expect(TUNEX_update(db), TUNEX_OK, "TUNEX_update");
  expect(TUNEX_close(db), TUNEX_OK, "TUNEX_close");

  /* Opened again, the catalogue answers from the files. */
  expect(TUNEX_open(folder, &db), TUNEX_OK, "TUNEX_open (again)");
  set_text(text, 256, "Music\\02 Dusk.flac");
  expect(TUNEX_get_id(db, text, &found), TUNEX_OK, "TUNEX_get_id");
  expect_true(found == records[2].id, "the path names the second track");
  expect(TUNEX_get_propaty_file(db, found, &view), TUNEX_OK, "TUNEX_get_propaty_file");
  expect_true(text_is(view.title, "Dusk") && view.key16 == 2, "its title and number");
  expect_true((view.marks & 0xFFFFu) != 0, "it is in a playlist");
  expect(TUNEX_get_path(db, found, text), TUNEX_OK, "TUNEX_get_path");
  expect_true(text_is(text, "Music\\02 Dusk.flac"), "its path");
  expect(TUNEX_open_folder(db, playlist, LIST_ORDER_NAME, &count, &cursor), TUNEX_OK,
         "TUNEX_open_folder (playlist, again)");
  expect_true(count == 2, "the playlist kept its members");
  expect(TUNEX_close_folder(db, cursor), TUNEX_OK, "TUNEX_close_folder");

  expect(TUNEX_destroy(), TUNEX_OK, "TUNEX_destroy");
  /* The example's catalogue was its own; a real host keeps its catalogue. */
  expect(TUNEX_delete_db(folder), TUNEX_OK, "TUNEX_delete_db");
  printf("tunex example: all calls gave the expected results\n");
  return 0;
}
