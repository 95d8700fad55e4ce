/* tunex-probe: whether this build of the library opens, browses and updates
 * the catalogue in a folder, and how long each step takes. Built for the
 * 32-bit DLL, whose address space bounds the catalogues it can hold, to
 * find the largest one it takes (the bench makes them on the build machine).
 *
 *   tunex-probe DB_FOLDER      (the folder with its trailing separator)
 *
 * Prints one line per step: its name, its result code and its seconds. The
 * exit status is 1 when a step failed. The catalogue ends as it began. */
#include <stdio.h>
#include <time.h>

#include "tunex.h"

static double seconds(void) {
  return (double)clock() / CLOCKS_PER_SEC;
}

static int failed = 0;

static int step(const char* name, int result, double since) {
  printf("%-28s %4d %9.3f s\n", name, result, seconds() - since);
  if (result != 0) failed = 1;
  return result;
}

int main(int argc, char** argv) {
  int db = -1;
  uint32_t count = 0;
  uint32_t seen = 0;
  FolderCursor* cursor = NULL;
  FolderItem2 items[256];
  ItemId first = 0;
  double start;
  if (argc != 2) {
    fprintf(stderr, "usage: %s DB_FOLDER\n", argv[0]);
    return 2;
  }
  TUNEX_init(0);
  start = seconds();
  if (step("open", TUNEX_open(argv[1], &db), start) != 0) return 1;
  start = seconds();
  if (step("open the track list",
           TUNEX_open_folder(db, (ItemId)KIND_TRACK << 24, LIST_ORDER_NAME, &count, &cursor),
           start) == 0) {
    uint32_t n = 256;
    int result = 0;
    while (result == 0 && n > 0) {
      n = 256;
      result = TUNEX_find_folder2(db, cursor, &n, items);
      if (result == 0 && seen == 0 && n > 0) first = items[0].id;
      if (result == 0) seen += n;
    }
    step("page through every track", result, start);
    TUNEX_close_folder(db, cursor);
    printf("tracks listed %u of %u\n", seen, count);
  }
  if (first != 0) {
    start = seconds();
    step("bookmark + update", TUNEX_insert_file_bookmark(db, first), start);
    step("  the update", TUNEX_update(db), start);
    start = seconds();
    step("bookmark taken out + update", TUNEX_delete_file_bookmark(db, first), start);
    step("  the update", TUNEX_update(db), start);
  }
  start = seconds();
  step("close", TUNEX_close(db), start);
  TUNEX_destroy();
  return failed;
}
