/* A host as the DLL meets one: a C program linked through the import
 * library, calling into a database in a fresh folder. */
#include <stdio.h>
#include <windows.h>

#include "tunex.h"

static int failures = 0;

static void expect(int result, int expected, const char* what) {
  if (result != expected) {
    printf("%s: %d, expected %d\n", what, result, expected);
    ++failures;
  }
}

int main(void) {
  char folder[MAX_PATH];
  char lock[MAX_PATH + 16];
  int db = -1;
  DWORD length = GetTempPathA(MAX_PATH - 32, folder);
  if (length == 0) return 1;
  sprintf(folder + length, "tunex-host-%lu\\", (unsigned long)GetCurrentProcessId());
  if (!CreateDirectoryA(folder, NULL)) return 1;

  expect(TUNEX_init(0), TUNEX_OK, "init");
  expect(TUNEX_open(folder, &db), TUNEX_OK, "open");
  expect(TUNEX_update(db), TUNEX_OK, "update");
  expect(TUNEX_close(db), TUNEX_OK, "close");
  expect(TUNEX_delete_db(folder), TUNEX_OK, "delete_db");
  expect(TUNEX_destroy(), TUNEX_OK, "destroy");
  /* The lock file stays, so that two processes never lock two files. */
  sprintf(lock, "%sTUNEX.LCK", folder);
  expect(DeleteFileA(lock) ? 0 : (int)GetLastError(), 0, "lock file");
  expect(RemoveDirectoryA(folder) ? 0 : (int)GetLastError(), 0, "folder left empty");
  return failures == 0 ? 0 : 1;
}
