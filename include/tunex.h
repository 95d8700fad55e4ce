/* libtunex: the catalogue database of a portable music player.
 *
 * A catalogue is three table files in one folder (DNODE.DAT, DATALST.DAT,
 * DATADTL.DAT). The host opens it into one of two slots, edits the image
 * in memory through these functions and writes the changes back with
 * TUNEX_update. All texts are arrays of 16-bit UTF-16 code units,
 * NUL-terminated within their fields; folder paths of the file system are
 * narrow strings. The library keeps process-wide state without locks: call
 * it from one thread at a time. A call that rebuilds index lists
 * (TUNEX_reset_node, TUNEX_update_propaty_file, TUNEX_rename_playlist) may
 * sort independent lists on up to three worker threads, which it starts and
 * joins before it returns; when none can be started, the calling thread
 * does all the work. The result and the files are the same either way.
 *
 * Life cycle:
 *   TUNEX_init                  once per process, before anything else
 *   TUNEX_open(folder, &db)     loads (or creates) a catalogue into slot db
 *   edits and queries           TUNEX_add_propaty_file, TUNEX_reset_node, ...
 *   TUNEX_update(db)            writes the changes back; any number of times
 *   TUNEX_close(db)             releases the slot WITHOUT writing
 *   TUNEX_destroy               closes both slots, also without writing
 * Nothing reaches the files before TUNEX_update. The index lists that
 * browsing reads are derived: adding and changing items leaves them as they
 * were until TUNEX_reset_node recomputes them (deleting removes an item from
 * every list at once).
 *
 * Ids (ItemId): the kind (KIND_*) in bits 24..31, the record's index + 1 in
 * bits 0..23. An id with index 0 names no record; where browsing takes one,
 * it names the whole list of its kind. 0x01000000 is the top of the folder
 * tree, 0x09000000 the bookmark list and 0x0A000000 the recycle list.
 * The queries answer TUNEX_E_NOT_FOUND for the id of a deleted folder, track
 * or image; an addition may later reuse its record, and the id then names
 * the new item: drop ids that are deleted.
 *
 * Browsing: TUNEX_open_folder(db, id, flags, &count, &cursor) opens the view
 * of `id`; TUNEX_find_folder / TUNEX_find_folder2 page through it; then
 * TUNEX_close_folder. The order flag is one of LIST_ORDER_NAME (the file's
 * or value's name), LIST_ORDER_KEY32, LIST_ORDER_KEY16; "any" below means
 * any of the three, "NAME" that only LIST_ORDER_NAME has a list:
 *
 *   id                        flags                      view
 *   0x01000000                any                        the top level of the folder tree
 *   a folder                  any                        its folders, tracks and images
 *   0x0B000000                any                        every track
 *   0x02000000, 0x03000000,   NAME                       every top, middle, low value,
 *   0x04000000, 0x05000000                               every playlist
 *   0x06000000, 0x07000000,   LIST_ORDER_LEVEL |         every value of that kind
 *   0x08000000                LIST_ORDER_PARENT | NAME
 *   a KIND_TOP value          NAME                       its KIND_TOP_MID values
 *                             LIST_GROUP_TOP | any       its tracks
 *   a KIND_MID value          NAME                       its KIND_MID_LOW values
 *                             LIST_GROUP_MID | any       its tracks
 *   a KIND_TOP_MID value      NAME                       its KIND_TOP_MID_LOW values
 *                             LIST_GROUP_TOP_MID | any   its tracks
 *   a KIND_LOW, KIND_MID_LOW  any                        its tracks
 *   or KIND_TOP_MID_LOW value
 *   a playlist                any                        its members, in the playlist's order
 *   0x09000000, 0x0A000000    NAME                       the bookmarks, the recycle list, in
 *                                                        the order they were put there
 * Any other combination has no list: TUNEX_E_NO_LIST. With the exec mode 1
 * (the default, TUNEX_set_execmode) values that no track uses any more are
 * left out of the pages.
 *
 * Results: every function returns 0 (TUNEX_OK) or one of the codes below.
 * Every function that takes `db` returns TUNEX_E_ARGUMENT when it is not 0
 * or 1, and, unless its comment says otherwise, when that slot is not open.
 * A call that fails part way keeps what it changed in memory before the
 * failure; each comment says what that can be. Out of memory is always
 * TUNEX_E_NO_MEMORY. */
#ifndef TUNEX_H_
#define TUNEX_H_

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(TUNEX_BUILDING)
#define TUNEX_API __declspec(dllexport)
#else
#define TUNEX_API
#endif
#else
#define TUNEX_API __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
#define TUNEX_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#else
/* C99 has no static_assert; a negative array size stops the build instead. */
#define TUNEX_STATIC_ASSERT(cond, name) typedef char tunex_assert_##name[(cond) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. A positive result is the C runtime error number (errno) of
 * the file operation that failed: open, read, write, seek, status, delete. */
#define TUNEX_OK 0
#define TUNEX_E_ARGUMENT (-2)         /* null pointer, or a kind or mode not allowed */
#define TUNEX_E_NOT_FOUND (-3)        /* no such record, or a path that names nothing */
#define TUNEX_E_NO_LIST (-4)          /* no such list; from TUNEX_open: interrupted update */
#define TUNEX_E_NO_MEMORY (-5)        /* out of memory */
#define TUNEX_E_NO_SLOT (-6)          /* both database slots are in use */
#define TUNEX_E_PATH_TOO_LONG (-8)    /* a path of 256 units or more */
#define TUNEX_E_DUPLICATE (-9)        /* the item is already in the list */
#define TUNEX_E_MISSING_FILE (-10)    /* a table file is missing beside existing ones */
#define TUNEX_E_NOT_A_FILE (-11)      /* a table or temporary name is a folder or a link */
#define TUNEX_E_DAMAGED_JOURNAL (-12) /* an update cut short cannot be finished or undone */
#define TUNEX_E_NO_RANDOMNESS (-13)   /* the system gave no random bytes: nothing written */
#define TUNEX_E_SEEK (-100)           /* a seek failed without an error number */

/* An ItemId names one record: kind in bits 24..31, index + 1 in bits 0..23. */
typedef uint32_t ItemId;

#define KIND_FOLDER 0x01u
#define KIND_TOP 0x02u
#define KIND_MID 0x03u
#define KIND_LOW 0x04u
#define KIND_PLAYLIST 0x05u
#define KIND_TOP_MID 0x06u
#define KIND_MID_LOW 0x07u
#define KIND_TOP_MID_LOW 0x08u
#define KIND_BOOKMARKS 0x09u
#define KIND_RECYCLE 0x0Au
#define KIND_TRACK 0x0Bu
#define KIND_IMAGE 0x0Cu
#define KIND_FREE 0xFFu

#define ROOT_ID 0xFFFFFFFFu

/* Modes of TUNEX_update_propaty_file. */
#define UPDATE_MOVE 1
#define UPDATE_RENAME 2
#define UPDATE_REFRESH 3

/* Bits of a track's marks word; the low 16 bits count playlist entries, 3 per membership. */
#define MARK_BOOKMARKED 0x00010000u
#define MARK_RECYCLED 0x01000000u

/* Order and grouping bits of an index list, used as TUNEX_open_folder flags. */
#define LIST_ORDER_LEVEL 0x0001
#define LIST_ORDER_PARENT 0x0002
#define LIST_ORDER_NAME 0x0004
#define LIST_ORDER_KEY32 0x0008
#define LIST_ORDER_KEY16 0x0010
#define LIST_GROUP_TOP 0x0040
#define LIST_GROUP_MID 0x0080
#define LIST_GROUP_LOW 0x0100
#define LIST_GROUP_PLAYLIST 0x0200
#define LIST_GROUP_TOP_MID 0x0400
#define LIST_GROUP_MID_LOW 0x0800
#define LIST_GROUP_TOP_MID_LOW 0x1000

/* The host's description of one item, in for adding and updating. Texts are
 * NUL-terminated within their fields; a text that fills its field ends there. */
typedef struct PropatyRecord {
  uint32_t kind;      /* 0x01000000 folder, 0x0B000000 track, 0x0C000000 image */
  uint16_t path[256]; /* folder that holds the item, components split by '\' */
  uint32_t reserved0;
  ItemId id; /* out after adding; in: the record to change when updating */
  uint16_t name[86];
  uint32_t key32;
  uint16_t title[64];
  uint16_t mid_name[32];
  uint16_t low_name[32];
  uint16_t top_name[32];
  uint32_t extra1;
  uint32_t extra2;
  uint32_t extra3;
  uint16_t extra6;
  uint16_t reserved1;
  uint32_t extra4;
  uint32_t extra5;
  uint16_t key16;
  uint16_t reserved2;
  uint32_t reserved3;
} PropatyRecord;

/* The stored properties of an item, out of TUNEX_get_propaty_file. Its fields
 * sit where PropatyRecord's do from `name` on, with `marks` last. */
typedef struct PropatyView {
  uint16_t name[86];
  uint32_t key32;
  uint16_t title[64];
  uint16_t mid_name[32];
  uint16_t low_name[32];
  uint16_t top_name[32];
  uint32_t extra1;
  uint32_t extra2;
  uint32_t extra3;
  uint16_t extra6;
  uint16_t zero0;
  uint32_t extra4;
  uint32_t extra5;
  uint16_t key16;
  uint16_t zero1;
  uint32_t marks;
} PropatyView;

/* One element of TUNEX_find_folder; `marks` is written for tracks only. */
typedef struct FolderItem {
  ItemId id;
  uint32_t marks;
} FolderItem;

/* One element of TUNEX_find_folder2: id, marks (tracks only) and the display
 * name, at most 63 units and a NUL. */
typedef struct FolderItem2 {
  ItemId id;
  uint32_t marks;
  uint16_t name[64];
} FolderItem2;

/* One edit of TUNEX_update_playlist. */
typedef struct PlaylistEdit {
  ItemId item_id;
  int32_t status;     /* out: 0 done, TUNEX_E_DUPLICATE, TUNEX_E_NOT_FOUND */
  uint16_t operation; /* 1 adds the track, any other value removes it */
  uint16_t reserved;
} PlaylistEdit;

/* A view over one index list, from TUNEX_open_folder to TUNEX_close_folder. */
typedef struct FolderCursor FolderCursor;

TUNEX_STATIC_ASSERT(sizeof(PropatyRecord) == 1052, propaty_record_size);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, path) == 4, propaty_record_path);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, id) == 520, propaty_record_id);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, name) == 524, propaty_record_name);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, key32) == 696, propaty_record_key32);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, title) == 700, propaty_record_title);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, mid_name) == 828, propaty_record_mid_name);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, low_name) == 892, propaty_record_low_name);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, top_name) == 956, propaty_record_top_name);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, extra1) == 1020, propaty_record_extra1);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, extra2) == 1024, propaty_record_extra2);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, extra3) == 1028, propaty_record_extra3);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, extra6) == 1032, propaty_record_extra6);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, extra4) == 1036, propaty_record_extra4);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, extra5) == 1040, propaty_record_extra5);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, key16) == 1044, propaty_record_key16);
TUNEX_STATIC_ASSERT(offsetof(PropatyRecord, reserved3) == 1048, propaty_record_reserved3);

TUNEX_STATIC_ASSERT(sizeof(PropatyView) == 528, propaty_view_size);
TUNEX_STATIC_ASSERT(offsetof(PropatyView, key32) == 172, propaty_view_key32);
TUNEX_STATIC_ASSERT(offsetof(PropatyView, title) == 176, propaty_view_title);
TUNEX_STATIC_ASSERT(offsetof(PropatyView, mid_name) == 304, propaty_view_mid_name);
TUNEX_STATIC_ASSERT(offsetof(PropatyView, low_name) == 368, propaty_view_low_name);
TUNEX_STATIC_ASSERT(offsetof(PropatyView, top_name) == 432, propaty_view_top_name);
TUNEX_STATIC_ASSERT(offsetof(PropatyView, extra1) == 496, propaty_view_extra1);
TUNEX_STATIC_ASSERT(offsetof(PropatyView, extra2) == 500, propaty_view_extra2);
TUNEX_STATIC_ASSERT(offsetof(PropatyView, extra3) == 504, propaty_view_extra3);
TUNEX_STATIC_ASSERT(offsetof(PropatyView, extra6) == 508, propaty_view_extra6);
TUNEX_STATIC_ASSERT(offsetof(PropatyView, extra4) == 512, propaty_view_extra4);
TUNEX_STATIC_ASSERT(offsetof(PropatyView, extra5) == 516, propaty_view_extra5);
TUNEX_STATIC_ASSERT(offsetof(PropatyView, key16) == 520, propaty_view_key16);
TUNEX_STATIC_ASSERT(offsetof(PropatyView, marks) == 524, propaty_view_marks);

TUNEX_STATIC_ASSERT(sizeof(FolderItem) == 8, folder_item_size);
TUNEX_STATIC_ASSERT(offsetof(FolderItem, marks) == 4, folder_item_marks);
TUNEX_STATIC_ASSERT(sizeof(FolderItem2) == 136, folder_item2_size);
TUNEX_STATIC_ASSERT(offsetof(FolderItem2, marks) == 4, folder_item2_marks);
TUNEX_STATIC_ASSERT(offsetof(FolderItem2, name) == 8, folder_item2_name);
TUNEX_STATIC_ASSERT(sizeof(PlaylistEdit) == 12, playlist_edit_size);
TUNEX_STATIC_ASSERT(offsetof(PlaylistEdit, status) == 4, playlist_edit_status);
TUNEX_STATIC_ASSERT(offsetof(PlaylistEdit, operation) == 8, playlist_edit_operation);

/* Lifecycle. */

/* Closes whatever a slot holds, without writing, and sets the exec mode to 1.
 * Call it once per process before any other function. `value` is not used.
 * Returns 0. */
TUNEX_API int TUNEX_init(uint16_t value);

/* Closes both slots without writing (see TUNEX_close). Returns 0. */
TUNEX_API int TUNEX_destroy(void);

/* Sets the process-wide exec mode: 1 (the default after TUNEX_init) leaves
 * category values whose tracks are all gone out of browsing pages (see
 * TUNEX_find_folder), 0 shows them. `second` is not used. Returns 0. */
TUNEX_API int TUNEX_set_execmode(uint16_t mode, uint16_t second);

/* Opens the catalogue in `folder` into the first free slot and stores the
 * slot number in *db; where none of the three files exists (or only the
 * empty files a creation cut short leaves), an empty catalogue is made. The
 * three file names are appended to `folder` as it stands, so it must end
 * with a separator ("D:\DB\" or "/media/db/"; "/media/db" would make
 * /media/dbDNODE.DAT). NULL means "\QXSYSTEM\MUSIC\".
 * The open takes the catalogue's locks, held until the slot is released:
 * one on TUNEX.LCK in the folder (made where missing, never deleted), and
 * one on bytes of DATADTL.DAT beyond any length the file can have, so that
 * a lock file deleted or replaced meanwhile lets no one in. Then it finishes
 * or undoes an update that was cut short (through the journal TUNEX.JNL),
 * so that the catalogue opens as it was before that update or as it was
 * after it. A folder or files that cannot be written (another user's, a
 * read-only medium) open read-only: every query and view works, and
 * TUNEX_update fails if anything changed. A read-only open shares the locks
 * with other read-only opens and keeps writers out (EBUSY) while it is open,
 * as a writer keeps every other open out; no open waits for a lock. Where
 * the medium keeps no locks at all, a read-only open checks that the files
 * stayed as they were while it read them, and reads them again, or gives
 * EBUSY, if they did not; an open for writing fails there.
 * The open reads each file's header and descriptor table only; a file's
 * records are read by the first call that needs them (the queries on single
 * items and paths need DATALST.DAT and DATADTL.DAT, a view those and the
 * one list of DNODE.DAT it shows, the other calls all three whole), and a
 * read-only catalogue is read whole at the open.
 * Files are read, never mapped: a file cut short, replaced or unreadable
 * after the open (a card pulled, an I/O error) makes the calls that still
 * need it fail with the errno of the read, or TUNEX_E_NOT_FOUND where it no
 * longer holds the records its descriptors promise; the slot stays usable
 * and a later call reads again. Changes that other programs make to the
 * files in place while the slot is open are not supported (the lock keeps
 * this library's other users out), but never stop the process.
 *   TUNEX_E_ARGUMENT       db is NULL, or a file of the folder is open in a slot
 *   TUNEX_E_NO_SLOT        both slots are open
 *   TUNEX_E_PATH_TOO_LONG  folder is longer than 244 characters
 *   TUNEX_E_NO_LIST        another program left a file in the middle of an
 *                          update (no journal of ours beside it): the files
 *                          are moved aside as a new set, DNODE.Onn,
 *                          DATALST.Onn, DATADTL.Onn under the next free
 *                          number nn from 01 (earlier sets are kept, up to
 *                          nine, while the volume has room for them), and
 *                          the next open starts an empty catalogue
 *   TUNEX_E_MISSING_FILE   DATALST.DAT or DATADTL.DAT is missing beside the
 *                          other files; nothing is made or changed
 *   TUNEX_E_DAMAGED_JOURNAL  a file is in the middle of an update and the
 *                          journal that would finish or undo it is damaged
 *                          (a torn or flipped entry, a header that does not
 *                          match the file's, a descriptor table that is
 *                          neither the old nor the new one): nothing is
 *                          written, nothing moved aside, so that a repair
 *                          tool or a person can act on the files as found
 *   TUNEX_E_NOT_A_FILE     a table, journal or lock name is a folder or a
 *                          symbolic link
 *   TUNEX_E_NO_MEMORY
 *   EBUSY                  another process has the catalogue open (for
 *                          writing, or read-only while this open would
 *                          write), or, on a medium without locks, it kept
 *                          changing while it was read; nothing was changed
 *   errno                  a file could not be created, opened or read;
 *                          ENOTDIR (ENOENT on Windows) when folder runs
 *                          through a plain file
 * On failure the slot stays free; a number already stored in *db means
 * nothing. */
TUNEX_API int TUNEX_open(const char* folder, int* db);

/* Stores the catalogue's status word in *status: 0 for every catalogue this
 * library wrote. A slot that is not open is no error here: 0, status 0.
 * TUNEX_E_ARGUMENT when status is NULL or db is not 0 or 1. */
TUNEX_API int TUNEX_status(int db, uint16_t* status);

/* Releases the slot and its memory without writing: changes not written by
 * TUNEX_update are lost, and the slot's browsing cursors go stale. A slot
 * that is not open is left as it is: 0. TUNEX_E_ARGUMENT only when db is not
 * 0 or 1. */
TUNEX_API int TUNEX_close(int db);

/* Deletes the three table files of the catalogue in `folder` (composed as by
 * TUNEX_open; NULL is the default folder) and its journal, under the
 * catalogue's lock; files already missing are passed over. A deletion cut
 * short by a crash is finished at the next TUNEX_open of the folder.
 *   TUNEX_E_PATH_TOO_LONG  folder is longer than 244 characters
 *   EACCES                 the catalogue is open in a slot of this process
 *   EBUSY                  another process has it open, even read-only;
 *                          nothing is deleted
 *   ENOENT                 none of the three files was there
 *   errno                  a file could not be deleted, or the folder cannot
 *                          be written; what was deleted before stays so */
TUNEX_API int TUNEX_delete_db(const char* folder);

/* Write-back. */

/* Writes every change of the slot's image back to its files, as one step
 * that a crash or power loss cannot tear: the new index is written under a
 * temporary name, the old bytes of everything overwritten in the other two
 * files go to the journal TUNEX.JNL first, and the next TUNEX_open finishes
 * or undoes an update cut short. Files with no change are not touched; an
 * update with nothing changed writes nothing. The image stays loaded: edit
 * on and call again. A slot that is not open has nothing to write: 0.
 *   TUNEX_E_NOT_A_FILE     the temporary index name is a folder or a link
 *   TUNEX_E_MISSING_FILE   a table file vanished from the folder
 *   TUNEX_E_DAMAGED_JOURNAL  what an earlier attempt left cannot be finished
 *                          or undone (as for TUNEX_open); nothing written
 *   TUNEX_E_NO_RANDOMNESS  the system has no random bytes to give; nothing
 *                          written
 *   TUNEX_E_NO_MEMORY, TUNEX_E_SEEK
 *   errno                  the first file operation that failed (EROFS or
 *                          EACCES for a changed catalogue opened read-only)
 * The update stops at its first failure; after a failed flush the process
 * trusts nothing it reads back, and the journal stays for the next recovery.
 * The changes are still in memory and
 * a later call writes them (after undoing what the failed attempt left); a
 * catalogue closed instead opens as it was before the failed update, or as
 * after it when the failure came after the commit point. */
TUNEX_API int TUNEX_update(int db);

/* Adding and updating items. */

/* Adds records[0..count-1] in order. A record's `kind` is 0x01000000
 * (folder), 0x0B000000 (track) or 0x0C000000 (image); `path` names the folder
 * that holds the item, components split by '\' and found whatever their
 * letter case, "" for the top level, and that folder must exist (earlier
 * records of the same call count); `name` is the file name. A track also
 * takes title, top/mid/low_name (its category values, made when new),
 * key16, key32 and extra1..extra6; a folder takes title and key32; an image
 * key32. On success each record's `id` holds the item's id. An item of the
 * same kind, folder and name that exists already keeps its id; a track is
 * then filed again with the new fields, a folder or image is left as it is.
 * The index lists are not updated: call TUNEX_reset_node before browsing.
 * count 0 returns 0 at once.
 *   TUNEX_E_ARGUMENT   records is NULL, or a record's kind is none of the three
 *   TUNEX_E_NOT_FOUND  a record's path names no folder
 *   TUNEX_E_NO_MEMORY
 * The first failure ends the call: the records before it stay added, the
 * ones after it are not read. */
TUNEX_API int TUNEX_add_propaty_file(int db, uint32_t count, PropatyRecord* records);

/* Changes the item whose id is in record->id; record->kind is the item's
 * kind word (0x01000000, 0x0B000000 or 0x0C000000). `mode`:
 *   UPDATE_MOVE     into the folder record->path; rebuilds the folder lists
 *   UPDATE_RENAME   to record->name, a track also to record->title unless it
 *                   is empty; rebuilds the lists ordered by name
 *   UPDATE_REFRESH  a track only: the record is added again as by
 *                   TUNEX_add_propaty_file (found by its path and name, so a
 *                   different path or name reaches or makes another item),
 *                   then every list is rebuilt as by TUNEX_reset_node
 *   TUNEX_E_ARGUMENT   record is NULL, the kind or mode is none of these,
 *                      UPDATE_REFRESH of a non-track, or an item moved into
 *                      itself or under an item of its own subtree
 *   TUNEX_E_NOT_FOUND  record->id names no record or a deleted item (whose
 *                      slot is free), or the new path names nothing
 *   TUNEX_E_NO_MEMORY  the change is made, but a rebuild (or a moved
 *                      folder's depths) may be left undone: TUNEX_reset_node
 *   any result of TUNEX_add_propaty_file for UPDATE_REFRESH */
TUNEX_API int TUNEX_update_propaty_file(int db, int mode, PropatyRecord* record);

/* Stores in *id the id of the folder, track or image that `path` (256 units
 * at most, components split by '\', any letter case) names; ROOT_ID for an
 * empty path.
 *   TUNEX_E_ARGUMENT   path or id is NULL
 *   TUNEX_E_NOT_FOUND  the path names nothing; *id is not written */
TUNEX_API int TUNEX_get_id(int db, const uint16_t* path, ItemId* id);

/* Queries and the play counter. The text buffers have room for 256 units. */

/* Copies the item's display name into name: a track's title, a folder's or
 * image's name cut to 63 units, a category value's or playlist's name.
 *   TUNEX_E_ARGUMENT   name is NULL
 *   TUNEX_E_NOT_FOUND  no such record (also for the bookmark and recycle ids) */
TUNEX_API int TUNEX_get_name(int db, ItemId id, uint16_t* name);

/* Copies the path of a folder, track or image into path: the names from the
 * top level down, joined by '\'.
 *   TUNEX_E_ARGUMENT       path is NULL, or id has index 0
 *   TUNEX_E_NOT_FOUND      a record on the way is missing; path is untouched
 *   TUNEX_E_PATH_TOO_LONG  the path has 256 units or more; path holds the
 *                          first 255 and a NUL */
TUNEX_API int TUNEX_get_path(int db, ItemId id, uint16_t* path);

/* Copies the path of the item's image into path: for a category value or a
 * playlist the image linked to it; for a track its own image, else its low
 * category value's.
 *   TUNEX_E_ARGUMENT       path is NULL, id is not a track, category value or
 *                          playlist, or the item has no image
 *   TUNEX_E_NOT_FOUND, TUNEX_E_PATH_TOO_LONG  as for TUNEX_get_path */
TUNEX_API int TUNEX_get_image(int db, ItemId id, uint16_t* path);

/* Fills *view with the stored properties of a folder, track or image; a
 * track's category names are those of its top, top/middle and
 * top/middle/low values; a folder's or image's are empty.
 *   TUNEX_E_ARGUMENT   view is NULL
 *   TUNEX_E_NOT_FOUND  no such record; *view is all zero */
TUNEX_API int TUNEX_get_propaty_file(int db, ItemId id, PropatyView* view);

/* The play counter, one number per catalogue, kept in the detail file.
 * These three succeed on a slot that is not open and change nothing there;
 * TUNEX_E_ARGUMENT when db is not 0 or 1 or count is NULL. */
TUNEX_API int TUNEX_update_playinfo(int db);                  /* raises it by 1 */
TUNEX_API int TUNEX_update_playinfo_count(int db, int count); /* sets it */
TUNEX_API int TUNEX_get_playinfo(int db, int* count);         /* reads it */

/* Deletion and image links. */

/* Deletes a folder with everything in it, a track or an image, and takes it
 * out of every index list, playlist, bookmark and recycle entry at once; the
 * category values of deleted tracks lose them. 0x09000000 and 0x0A000000
 * instead empty the bookmark and the recycle list and delete nothing.
 *   TUNEX_E_ARGUMENT   id's kind is not a folder, track or image (an id of
 *                      kind 9 or 10 with a non-zero index included)
 *   TUNEX_E_NOT_FOUND  no live record of that kind at the id's index
 *   TUNEX_E_NO_LIST    a list it must edit is missing (damaged file)
 *   TUNEX_E_NO_MEMORY  nothing is deleted when memory runs out at the start;
 *                      later, the items deleted so far stay deleted */
TUNEX_API int TUNEX_delete_file(int db, ItemId id);

/* Links the image `image` to a track, category value or playlist `target`,
 * replacing the link it had.
 *   TUNEX_E_NOT_FOUND  image names no image record, target no record (also
 *                      the bookmark and recycle ids)
 *   TUNEX_E_ARGUMENT   target is not a track, category value or playlist */
TUNEX_API int TUNEX_link_image(int db, ItemId image, ItemId target);

/* Removes the link from `target` to `image`. Results as for linking, and
 * TUNEX_E_NOT_FOUND when target does not link to that image (its link, if
 * any, stays). */
TUNEX_API int TUNEX_unlink_image(int db, ItemId image, ItemId target);

/* Rebuilding the derived index lists. */

/* Recomputes every list that browsing derives from the records (folders,
 * category values, tracks in every order); playlists, their members,
 * bookmarks and the recycle list are kept as they are. Browsing cursors of
 * the slot go stale. Up to three worker threads share the sorting with the
 * calling thread (see the top); all have ended when the call returns.
 *   TUNEX_E_NO_MEMORY  the lists are rebuilt in table order up to the one
 *                      memory ran out at, which is left empty; the lists
 *                      after it keep their old entries. Call again. */
TUNEX_API int TUNEX_reset_node(int db);

/* Browsing. */

/* Opens the view of `id` with `flags` (see the table at the top) and stores
 * its number of entries in *count and a new cursor in *cursor, which the
 * host closes with TUNEX_close_folder. The view borrows its index list:
 * any change to that list (TUNEX_reset_node, an edit of the list, a
 * deletion) and closing the slot make it stale; close it and open another.
 *   TUNEX_E_ARGUMENT   count or cursor is NULL, or id has a non-zero index
 *                      and a kind that no view shows (a track, an image)
 *   TUNEX_E_NO_LIST    no list for that kind and flags
 *   TUNEX_E_NO_MEMORY
 * On failure no cursor is made. */
TUNEX_API int TUNEX_open_folder(int db, ItemId id, int flags, uint32_t* count,
                                FolderCursor** cursor);

/* Pages through a view: on entry *n is the room in `items`, on return the
 * number of items written; the next call goes on after them, and *n = 0
 * means the view is done. With exec mode 1, values no track uses are passed
 * over (TUNEX_find_folder also passes over deleted playlists). `marks` is
 * written for tracks only.
 *   TUNEX_E_ARGUMENT   cursor, n or items is NULL, or the cursor is closed,
 *                      stale or of another db (then *n = 0)
 *   TUNEX_E_NOT_FOUND  the last record the page read is missing (an entry
 *                      past the end of its list: a damaged file); that item
 *                      is still written, with its id only */
TUNEX_API int TUNEX_find_folder(int db, FolderCursor* cursor, uint32_t* n, FolderItem* items);

/* The same, with each item's display name (as TUNEX_get_name gives it, cut
 * to 63 units). In exec mode 1 the top values are not passed over, and
 * deleted playlists are listed with their old names. */
TUNEX_API int TUNEX_find_folder2(int db, FolderCursor* cursor, uint32_t* n, FolderItem2* items);

/* Releases the cursor, stale or not; it must not be used again. The slot
 * need not be open. TUNEX_E_ARGUMENT when cursor is NULL or not a cursor
 * that is open. */
TUNEX_API int TUNEX_close_folder(int db, FolderCursor* cursor);

/* Bookmarks and the recycle list: lists of tracks in the order they were
 * put there; MARK_BOOKMARKED and MARK_RECYCLED in a track's marks follow
 * them. Inserting sets the mark and appends the id; an id that names no
 * record changes nothing and returns 0.
 *   TUNEX_E_DUPLICATE  the id is in the list already (its mark is set)
 *   TUNEX_E_NO_LIST    the list is missing (damaged file)
 *   TUNEX_E_NO_MEMORY
 * Deleting takes the id out and clears the mark, and returns 0 also when the
 * id was not listed; ROOT_ID empties the list. */
TUNEX_API int TUNEX_insert_file_bookmark(int db, ItemId id);
TUNEX_API int TUNEX_delete_file_bookmark(int db, ItemId id);
TUNEX_API int TUNEX_insert_file_recycle(int db, ItemId id);
TUNEX_API int TUNEX_delete_file_recycle(int db, ItemId id);

/* Playlists. Names are UTF-16, 32 units at most: a longer one is cut, so
 * the buffer must hold 32 units or end sooner. */

/* Makes the playlist `name` with the `count` tracks of `members`, in that
 * order, and stores its id in *out_id; a playlist of that name that exists
 * already gets these members instead of its old ones. Ids that name no live
 * item are left out. members may be NULL when count is 0.
 *   TUNEX_E_ARGUMENT   name or out_id is NULL, count < 0, or members is NULL
 *                      with count > 0
 *   TUNEX_E_NO_MEMORY  nothing is changed when no record can be had; later,
 *                      the new playlist may stay without its members
 *   TUNEX_E_NO_LIST    a playlist list is missing (damaged file) */
TUNEX_API int TUNEX_add_playlist(int db, const uint16_t* name, int count, const ItemId* members,
                                 ItemId* out_id);

/* Deletes the playlist and its member entries; the tracks stay.
 *   TUNEX_E_NOT_FOUND  no such playlist
 *   TUNEX_E_NO_LIST, TUNEX_E_NO_MEMORY  the playlist is gone, its member
 *                      entries may remain */
TUNEX_API int TUNEX_delete_playlist(int db, ItemId playlist);

/* Renames the playlist and rebuilds the playlist list.
 *   TUNEX_E_ARGUMENT   name is NULL
 *   TUNEX_E_NOT_FOUND  no such playlist
 *   TUNEX_E_NO_MEMORY  renamed, the list not rebuilt: TUNEX_reset_node */
TUNEX_API int TUNEX_rename_playlist(int db, ItemId playlist, const uint16_t* name);

/* Applies `count` edits to the playlist's members, each adding a track at
 * the end (operation 1) or removing it (any other operation), and stores
 * each edit's own result in its `status`: 0, TUNEX_E_DUPLICATE (already a
 * member) or TUNEX_E_NOT_FOUND (not a member, or no such track). count 0
 * returns 0 at once, whatever the other arguments.
 *   TUNEX_E_ARGUMENT   edits is NULL
 *   TUNEX_E_NOT_FOUND  no such playlist
 *   TUNEX_E_NO_LIST, TUNEX_E_NO_MEMORY  nothing is changed */
TUNEX_API int TUNEX_update_playlist(int db, ItemId playlist, uint32_t count, PlaylistEdit* edits);

#ifdef __cplusplus
}
#endif

#endif /* TUNEX_H_ */
