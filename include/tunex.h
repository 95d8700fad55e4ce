/* libtunex: the catalogue database of a portable music player.
 *
 * A database is three table files in one folder. The host opens it into one
 * of two slots, edits the in-memory image through these functions and writes
 * the changes back with TUNEX_update. All texts are arrays of 16-bit UTF-16
 * code units; folder paths are narrow strings. The library keeps process-wide
 * state without locks: call it from one thread at a time. */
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

/* Result codes. A positive result is the C runtime error number of the file
 * operation that failed. */
#define TUNEX_OK 0
#define TUNEX_E_ARGUMENT (-2)      /* null pointer, or a kind or mode not allowed */
#define TUNEX_E_NOT_FOUND (-3)     /* no such record, or a path that names nothing */
#define TUNEX_E_NO_LIST (-4)       /* no such list; from TUNEX_open: interrupted update */
#define TUNEX_E_NO_MEMORY (-5)     /* out of memory */
#define TUNEX_E_NO_SLOT (-6)       /* both database slots are in use */
#define TUNEX_E_PATH_TOO_LONG (-8) /* a path of 256 units or more */
#define TUNEX_E_DUPLICATE (-9)     /* the item is already in the list */
#define TUNEX_E_MISSING_FILE (-10) /* a table file is missing beside existing ones */
#define TUNEX_E_NOT_A_FILE (-11)   /* a table or temporary name is a folder or a link */
#define TUNEX_E_SEEK (-100)        /* a seek failed without an error number */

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

/* Bits of a track's marks word; the low 16 bits count playlist entries. */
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
  int32_t status;     /* out: 0 done, -9 already a member, -3 not a member */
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
TUNEX_API int TUNEX_init(uint16_t value);
TUNEX_API int TUNEX_destroy(void);
TUNEX_API int TUNEX_set_execmode(uint16_t mode, uint16_t second);
TUNEX_API int TUNEX_open(const char* folder, int* db);
TUNEX_API int TUNEX_status(int db, uint16_t* status);
TUNEX_API int TUNEX_close(int db);
TUNEX_API int TUNEX_delete_db(const char* folder);

/* Write-back. */
TUNEX_API int TUNEX_update(int db);

/* Adding and updating items. */
TUNEX_API int TUNEX_add_propaty_file(int db, uint32_t count, PropatyRecord* records);
TUNEX_API int TUNEX_update_propaty_file(int db, int mode, PropatyRecord* record);
TUNEX_API int TUNEX_get_id(int db, const uint16_t* path, ItemId* id);

/* Queries and the play counter. */
TUNEX_API int TUNEX_get_name(int db, ItemId id, uint16_t* name);
TUNEX_API int TUNEX_get_path(int db, ItemId id, uint16_t* path);
TUNEX_API int TUNEX_get_image(int db, ItemId id, uint16_t* path);
TUNEX_API int TUNEX_get_propaty_file(int db, ItemId id, PropatyView* view);
TUNEX_API int TUNEX_update_playinfo(int db);
TUNEX_API int TUNEX_update_playinfo_count(int db, int count);
TUNEX_API int TUNEX_get_playinfo(int db, int* count);

/* Deletion and image links. */
TUNEX_API int TUNEX_delete_file(int db, ItemId id);
TUNEX_API int TUNEX_link_image(int db, ItemId image, ItemId target);
TUNEX_API int TUNEX_unlink_image(int db, ItemId image, ItemId target);

/* Rebuilding the derived index lists. */
TUNEX_API int TUNEX_reset_node(int db);

/* Browsing. */
TUNEX_API int TUNEX_open_folder(int db, ItemId id, int flags, uint32_t* count,
                                FolderCursor** cursor);
TUNEX_API int TUNEX_find_folder(int db, FolderCursor* cursor, uint32_t* n, FolderItem* items);
TUNEX_API int TUNEX_find_folder2(int db, FolderCursor* cursor, uint32_t* n, FolderItem2* items);
TUNEX_API int TUNEX_close_folder(int db, FolderCursor* cursor);

/* Bookmarks and the recycle list. */
TUNEX_API int TUNEX_insert_file_bookmark(int db, ItemId id);
TUNEX_API int TUNEX_delete_file_bookmark(int db, ItemId id);
TUNEX_API int TUNEX_insert_file_recycle(int db, ItemId id);
TUNEX_API int TUNEX_delete_file_recycle(int db, ItemId id);

/* Playlists. */
TUNEX_API int TUNEX_add_playlist(int db, const uint16_t* name, int count, const ItemId* members,
                                 ItemId* out_id);
TUNEX_API int TUNEX_delete_playlist(int db, ItemId playlist);
TUNEX_API int TUNEX_rename_playlist(int db, ItemId playlist, const uint16_t* name);
TUNEX_API int TUNEX_update_playlist(int db, ItemId playlist, uint32_t count, PlaylistEdit* edits);

#ifdef __cplusplus
}
#endif

#endif /* TUNEX_H_ */
