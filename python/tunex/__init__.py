"""libtunex from Python: the catalogue database of a portable music player.

    import tunex
    with tunex.Catalogue("/media/player/QXSYSTEM/MUSIC") as catalogue:
        folder = catalogue.add(tunex.KIND_FOLDER, "", "Music")
        track = catalogue.add(tunex.KIND_TRACK, "Music", "01 Dawn.flac", title="Dawn",
                              top="Rock", mid="The Examples", low="First Light")
        catalogue.rebuild()
        for entry in catalogue.browse(folder):
            print(entry.id, entry.name)

The module calls the shared library through ctypes. It loads the file named
by the environment variable TUNEX_LIB, else the library this copy of the
module was installed or built with, else `libtunex` from the system's search
path. Texts are str (UTF-16 inside; a text longer than its field is cut),
ids are int, and a result code other than 0 raises TunexError. `lib` is the
library itself, with the argument types of all its functions declared.
"""

import array
import ctypes
import errno
import os
import sys

from ._config import LIBRARY, __version__

# An ItemId: the kind in its high byte, the record's index + 1 below.
KIND_FOLDER = 0x01
KIND_TOP = 0x02
KIND_MID = 0x03
KIND_LOW = 0x04
KIND_PLAYLIST = 0x05
KIND_TOP_MID = 0x06
KIND_MID_LOW = 0x07
KIND_TOP_MID_LOW = 0x08
KIND_BOOKMARKS = 0x09
KIND_RECYCLE = 0x0A
KIND_TRACK = 0x0B
KIND_IMAGE = 0x0C
KIND_FREE = 0xFF
ROOT_ID = 0xFFFFFFFF

UPDATE_MOVE = 1
UPDATE_RENAME = 2
UPDATE_REFRESH = 3

MARK_BOOKMARKED = 0x00010000
MARK_RECYCLED = 0x01000000

LIST_ORDER_LEVEL = 0x0001
LIST_ORDER_PARENT = 0x0002
LIST_ORDER_NAME = 0x0004
LIST_ORDER_KEY32 = 0x0008
LIST_ORDER_KEY16 = 0x0010
LIST_GROUP_TOP = 0x0040
LIST_GROUP_MID = 0x0080
LIST_GROUP_LOW = 0x0100
LIST_GROUP_PLAYLIST = 0x0200
LIST_GROUP_TOP_MID = 0x0400
LIST_GROUP_MID_LOW = 0x0800
LIST_GROUP_TOP_MID_LOW = 0x1000


def item_id(kind, index=0):
    """The id of kind `kind` at list index `index`; index 0 names the whole list."""
    return (kind << 24) | index


def kind_of(id_):
    return id_ >> 24


TOP_LEVEL = item_id(KIND_FOLDER)
BOOKMARKS = item_id(KIND_BOOKMARKS)
RECYCLE = item_id(KIND_RECYCLE)

# Result codes; a positive result is the C runtime's error number.
TUNEX_OK = 0
TUNEX_E_ARGUMENT = -2
TUNEX_E_NOT_FOUND = -3
TUNEX_E_NO_LIST = -4
TUNEX_E_NO_MEMORY = -5
TUNEX_E_NO_SLOT = -6
TUNEX_E_PATH_TOO_LONG = -8
TUNEX_E_DUPLICATE = -9
TUNEX_E_SEEK = -100

_RESULT_NAMES = {value: name for name, value in list(globals().items())
                 if name.startswith("TUNEX_")}


def result_name(code):
    """The name of a result code: TUNEX_E_* for the library's own, the C
    runtime's (ENOENT, ...) for a positive error number."""
    if code > 0:
        return errno.errorcode.get(code, "errno %d" % code)
    return _RESULT_NAMES.get(code, "result %d" % code)


class TunexError(Exception):
    """A result other than 0: `code` as the library returned it, `name` its
    name, `call` the function that returned it."""

    def __init__(self, code, call):
        self.code = code
        self.name = result_name(code)
        self.call = call
        super().__init__("%s returned %d (%s)" % (call, code, self.name))


def _u16(units):
    return ctypes.c_uint16 * units


def _property_fields(padding):
    # The fields both records carry from `name` on, with their padding's names.
    return [
        ("name", _u16(86)),
        ("key32", ctypes.c_uint32),
        ("title", _u16(64)),
        ("mid_name", _u16(32)),
        ("low_name", _u16(32)),
        ("top_name", _u16(32)),
        ("extra1", ctypes.c_uint32),
        ("extra2", ctypes.c_uint32),
        ("extra3", ctypes.c_uint32),
        ("extra6", ctypes.c_uint16),
        (padding[0], ctypes.c_uint16),
        ("extra4", ctypes.c_uint32),
        ("extra5", ctypes.c_uint32),
        ("key16", ctypes.c_uint16),
        (padding[1], ctypes.c_uint16),
    ]


class PropatyRecord(ctypes.Structure):
    _fields_ = ([("kind", ctypes.c_uint32), ("path", _u16(256)), ("reserved0", ctypes.c_uint32),
                 ("id", ctypes.c_uint32)] + _property_fields(("reserved1", "reserved2")) +
                [("reserved3", ctypes.c_uint32)])


class PropatyView(ctypes.Structure):
    _fields_ = _property_fields(("zero0", "zero1")) + [("marks", ctypes.c_uint32)]


class FolderItem(ctypes.Structure):
    _fields_ = [("id", ctypes.c_uint32), ("marks", ctypes.c_uint32)]


class FolderItem2(ctypes.Structure):
    _fields_ = [("id", ctypes.c_uint32), ("marks", ctypes.c_uint32), ("name", _u16(64))]


class PlaylistEdit(ctypes.Structure):
    _fields_ = [
        ("item_id", ctypes.c_uint32),
        ("status", ctypes.c_int32),
        ("operation", ctypes.c_uint16),
        ("reserved", ctypes.c_uint16),
    ]


# The library reads these bytes as they lie: a layout that differs from the
# header's would corrupt every call.
for _record, _size in ((PropatyRecord, 1052), (PropatyView, 528), (FolderItem, 8),
                       (FolderItem2, 136), (PlaylistEdit, 12)):
    if ctypes.sizeof(_record) != _size:
        raise ImportError("%s is %d bytes, not %d" % (_record.__name__, ctypes.sizeof(_record),
                                                      _size))
if sys.byteorder != "little":
    raise ImportError("the catalogue's records are little-endian, this machine is not")


def _load_library():
    explicit = os.environ.get("TUNEX_LIB")
    if explicit:
        return ctypes.CDLL(explicit)
    if LIBRARY:
        beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY)
        if os.path.exists(beside):
            return ctypes.CDLL(beside)
    major = __version__.split(".")[0]
    return ctypes.CDLL("libtunex.dll" if os.name == "nt" else "libtunex.so." + major)


lib = _load_library()

_int = ctypes.c_int
_u16_ = ctypes.c_uint16
_u32 = ctypes.c_uint32
_P = ctypes.POINTER
_text = _P(ctypes.c_uint16)
_SIGNATURES = {
    "TUNEX_init": [_u16_],
    "TUNEX_destroy": [],
    "TUNEX_set_execmode": [_u16_, _u16_],
    "TUNEX_open": [ctypes.c_char_p, _P(_int)],
    "TUNEX_status": [_int, _P(_u16_)],
    "TUNEX_close": [_int],
    "TUNEX_delete_db": [ctypes.c_char_p],
    "TUNEX_update": [_int],
    "TUNEX_add_propaty_file": [_int, _u32, _P(PropatyRecord)],
    "TUNEX_update_propaty_file": [_int, _int, _P(PropatyRecord)],
    "TUNEX_get_id": [_int, _text, _P(_u32)],
    "TUNEX_get_name": [_int, _u32, _text],
    "TUNEX_get_path": [_int, _u32, _text],
    "TUNEX_get_image": [_int, _u32, _text],
    "TUNEX_get_propaty_file": [_int, _u32, _P(PropatyView)],
    "TUNEX_update_playinfo": [_int],
    "TUNEX_update_playinfo_count": [_int, _int],
    "TUNEX_get_playinfo": [_int, _P(_int)],
    "TUNEX_delete_file": [_int, _u32],
    "TUNEX_link_image": [_int, _u32, _u32],
    "TUNEX_unlink_image": [_int, _u32, _u32],
    "TUNEX_reset_node": [_int],
    "TUNEX_open_folder": [_int, _u32, _int, _P(_u32), _P(ctypes.c_void_p)],
    "TUNEX_find_folder": [_int, ctypes.c_void_p, _P(_u32), _P(FolderItem)],
    "TUNEX_find_folder2": [_int, ctypes.c_void_p, _P(_u32), _P(FolderItem2)],
    "TUNEX_close_folder": [_int, ctypes.c_void_p],
    "TUNEX_insert_file_bookmark": [_int, _u32],
    "TUNEX_delete_file_bookmark": [_int, _u32],
    "TUNEX_insert_file_recycle": [_int, _u32],
    "TUNEX_delete_file_recycle": [_int, _u32],
    "TUNEX_add_playlist": [_int, _text, _int, _P(_u32), _P(_u32)],
    "TUNEX_delete_playlist": [_int, _u32],
    "TUNEX_rename_playlist": [_int, _u32, _text],
    "TUNEX_update_playlist": [_int, _u32, _u32, _P(PlaylistEdit)],
}
for _name, _arguments in _SIGNATURES.items():
    _function = getattr(lib, _name)
    _function.argtypes = _arguments
    _function.restype = _int


def _call(name, *arguments):
    result = getattr(lib, name)(*arguments)
    if result != 0:
        raise TunexError(result, name)


_initialised = False


def _ensure_init():
    # TUNEX_init releases both slots: once per process, before the first use.
    global _initialised
    if not _initialised:
        _call("TUNEX_init", 0)
        _initialised = True


def set_execmode(mode):
    """1 (the library's default) hides category values no track uses, 0 shows them."""
    _ensure_init()
    _call("TUNEX_set_execmode", mode, 0)


def delete_db(folder):
    """Deletes the three table files of the catalogue in `folder`."""
    _ensure_init()
    _call("TUNEX_delete_db", _folder_bytes(folder))


def _folder_bytes(folder):
    # The library puts the file names right after the folder text.
    text = os.fsencode(os.fspath(folder))
    if not text.endswith(os.sep.encode()) and not text.endswith(b"/"):
        text += os.sep.encode()
    return text


def _to_units(text, units):
    """`text` as a zero-filled field of `units` UTF-16 units, cut to fit
    without splitting a surrogate pair."""
    data = text.encode("utf-16-le", "surrogatepass")
    count = min(len(data) // 2, units)
    if count < len(data) // 2 and 0xD800 <= int.from_bytes(data[2 * count - 2:2 * count],
                                                          "little") <= 0xDBFF:
        count -= 1
    field = (ctypes.c_uint16 * units)()
    ctypes.memmove(field, data, 2 * count)
    return field


def _set_text(field, text):
    units = len(field)
    ctypes.memmove(field, _to_units(text, units), 2 * units)


def _from_units(field):
    units = field[:]
    end = units.index(0) if 0 in units else len(units)
    return array.array("H", units[:end]).tobytes().decode("utf-16-le", "surrogatepass")


def _path_units(path, units=256):
    # Catalogue paths are split at backslashes; '/' is taken for one too.
    return _to_units(path.replace("/", "\\"), units)


# The numbers a record carries besides its texts.
_NUMBERS = ("key16", "key32", "extra1", "extra2", "extra3", "extra4", "extra5", "extra6")


class Properties:
    """The stored properties of an item (TUNEX_get_propaty_file)."""

    def __init__(self, view):
        self.name = _from_units(view.name)
        self.title = _from_units(view.title)
        self.top = _from_units(view.top_name)
        self.mid = _from_units(view.mid_name)
        self.low = _from_units(view.low_name)
        for field in _NUMBERS + ("marks",):
            setattr(self, field, getattr(view, field))

    @property
    def playlist_count(self):
        return self.marks & 0xFFFF

    @property
    def bookmarked(self):
        return bool(self.marks & MARK_BOOKMARKED)

    @property
    def recycled(self):
        return bool(self.marks & MARK_RECYCLED)

    def __repr__(self):
        return "Properties(name=%r, title=%r)" % (self.name, self.title)


class Entry:
    """One item of a view: its id, its marks (tracks only) and display name."""

    __slots__ = ("id", "marks", "name")

    def __init__(self, id_, marks, name):
        self.id = id_
        self.marks = marks
        self.name = name

    def __repr__(self):
        return "Entry(0x%08X, %r)" % (self.id, self.name)


def _record(kind, path, name, title="", top="", mid="", low="", **numbers):
    record = PropatyRecord()
    record.kind = kind << 24
    _set_text(record.path, path.replace("/", "\\"))
    _set_text(record.name, name)
    _set_text(record.title, title)
    _set_text(record.top_name, top)
    _set_text(record.mid_name, mid)
    _set_text(record.low_name, low)
    for field, value in numbers.items():
        if field not in _NUMBERS:
            raise TypeError("no field %r in a record" % field)
        setattr(record, field, value)
    return record


class Catalogue:
    """One open catalogue: the table files in `folder`, made there when
    missing. As a context manager it writes the changes back (update) and
    closes when the block ends normally, and only closes, dropping the
    unwritten changes, when the block raises. When the write-back itself
    fails, its TunexError is raised and the catalogue stays open with the
    changes in memory: call update again, or close to drop them."""

    def __init__(self, folder):
        _ensure_init()
        self.folder = os.fspath(folder)
        db = ctypes.c_int(-1)
        _call("TUNEX_open", _folder_bytes(folder), ctypes.byref(db))
        self._db = db.value

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        # Closing after a failed write-back would lose every change it was
        # to write; the library keeps them for another try.
        if kind is None:
            self.update()
        self.close()

    def close(self):
        """Releases the slot without writing: unwritten changes are lost."""
        if self._db is not None:
            db, self._db = self._db, None
            _call("TUNEX_close", db)

    @property
    def db(self):
        if self._db is None:
            raise ValueError("the catalogue is closed")
        return self._db

    def update(self):
        """Writes every change back to the table files."""
        _call("TUNEX_update", self.db)

    def status(self):
        status = ctypes.c_uint16()
        _call("TUNEX_status", self.db, ctypes.byref(status))
        return status.value

    # Items.

    def add(self, kind, path, name, **fields):
        """Adds a folder, track or image (KIND_FOLDER, KIND_TRACK, KIND_IMAGE)
        named `name` in the folder `path` ("" for the top level), or refreshes
        the one already there; returns its id. Fields: title, top, mid, low
        (the category texts), key16, key32, extra1 to extra6."""
        record = _record(kind, path, name, **fields)
        _call("TUNEX_add_propaty_file", self.db, 1, ctypes.byref(record))
        return record.id

    def add_all(self, items):
        """Adds (kind, path, name, fields) tuples in one call; returns their ids."""
        records = (PropatyRecord * len(items))()
        for record, (kind, path, name, fields) in zip(records, items):
            ctypes.memmove(ctypes.byref(record), ctypes.byref(_record(kind, path, name, **fields)),
                           ctypes.sizeof(PropatyRecord))
        _call("TUNEX_add_propaty_file", self.db, len(items), records)
        return [record.id for record in records]

    def move(self, id_, path):
        """Moves the item into the folder `path`."""
        record = _record(kind_of(id_), path, "")
        record.id = id_
        _call("TUNEX_update_propaty_file", self.db, UPDATE_MOVE, ctypes.byref(record))

    def rename(self, id_, name, title=""):
        """Gives the item a new name, a track also a new title when one is given."""
        record = _record(kind_of(id_), "", name, title=title)
        record.id = id_
        _call("TUNEX_update_propaty_file", self.db, UPDATE_RENAME, ctypes.byref(record))

    def refresh(self, id_, path, name, **fields):
        """Files the track at `path`/`name` again with new fields."""
        record = _record(KIND_TRACK, path, name, **fields)
        record.id = id_
        _call("TUNEX_update_propaty_file", self.db, UPDATE_REFRESH, ctypes.byref(record))

    def id_of(self, path):
        """The id of the item at the catalogue path; ROOT_ID for ""."""
        id_ = ctypes.c_uint32()
        _call("TUNEX_get_id", self.db, _path_units(path), ctypes.byref(id_))
        return id_.value

    def get(self, id_):
        """The stored properties of a folder, track or image."""
        view = PropatyView()
        _call("TUNEX_get_propaty_file", self.db, id_, ctypes.byref(view))
        return Properties(view)

    def _text_of(self, function, id_):
        buffer = (ctypes.c_uint16 * 256)()
        _call(function, self.db, id_, buffer)
        return _from_units(buffer)

    def name_of(self, id_):
        """A track's title, a folder's or image's name (63 units at most), a value's name."""
        return self._text_of("TUNEX_get_name", id_)

    def path_of(self, id_):
        """The catalogue path of a folder, track or image, parts joined by '\\'."""
        return self._text_of("TUNEX_get_path", id_)

    def image_of(self, id_):
        """The path of the image of a track, category value or playlist."""
        return self._text_of("TUNEX_get_image", id_)

    def delete(self, id_):
        """Deletes a folder with all it holds, a track or an image."""
        _call("TUNEX_delete_file", self.db, id_)

    def link_image(self, image, target):
        _call("TUNEX_link_image", self.db, image, target)

    def unlink_image(self, image, target):
        _call("TUNEX_unlink_image", self.db, image, target)

    # The index lists.

    def rebuild(self):
        """Recomputes the lists that browsing reads (TUNEX_reset_node)."""
        _call("TUNEX_reset_node", self.db)

    def browse(self, id_=TOP_LEVEL, flags=LIST_ORDER_NAME, page=64):
        """Iterates the view of `id_` (a folder's contents, a value's
        sub-values or tracks, a playlist's members, or with index 0 the whole
        list of a kind) as Entry objects, `page` at a time. The view is read
        from the lists as they were when iteration began; change nothing in
        the catalogue until it ends."""
        db = self.db
        count = ctypes.c_uint32()
        cursor = ctypes.c_void_p()
        _call("TUNEX_open_folder", db, id_, flags, ctypes.byref(count), ctypes.byref(cursor))
        try:
            items = (FolderItem2 * page)()
            while True:
                n = ctypes.c_uint32(page)
                _call("TUNEX_find_folder2", db, cursor, ctypes.byref(n), items)
                if n.value == 0:
                    return
                for item in items[:n.value]:
                    marks = item.marks if kind_of(item.id) == KIND_TRACK else 0
                    yield Entry(item.id, marks, _from_units(item.name))
        finally:
            _call("TUNEX_close_folder", db, cursor)

    def count(self, id_=TOP_LEVEL, flags=LIST_ORDER_NAME):
        """The number of entries in the view of `id_`."""
        count = ctypes.c_uint32()
        cursor = ctypes.c_void_p()
        _call("TUNEX_open_folder", self.db, id_, flags, ctypes.byref(count), ctypes.byref(cursor))
        _call("TUNEX_close_folder", self.db, cursor)
        return count.value

    # Playlists.

    def playlists(self):
        """Every playlist as an Entry, by name."""
        return self.browse(item_id(KIND_PLAYLIST))

    def add_playlist(self, name, members=()):
        """Makes the playlist `name` of the track ids `members`, or gives an
        existing one of that name those members; returns its id."""
        members = list(members)
        array = (ctypes.c_uint32 * max(len(members), 1))(*members)
        id_ = ctypes.c_uint32()
        _call("TUNEX_add_playlist", self.db, _to_units(name, 32), len(members), array,
              ctypes.byref(id_))
        return id_.value

    def rename_playlist(self, playlist, name):
        _call("TUNEX_rename_playlist", self.db, playlist, _to_units(name, 32))

    def delete_playlist(self, playlist):
        _call("TUNEX_delete_playlist", self.db, playlist)

    def edit_playlist(self, playlist, add=(), remove=()):
        """Adds and removes single tracks; returns each edit's status in
        order, adds first: 0 done, -9 already a member, -3 not a member."""
        edits = [(id_, 1) for id_ in add] + [(id_, 0) for id_ in remove]
        array = (PlaylistEdit * max(len(edits), 1))()
        for edit, (id_, operation) in zip(array, edits):
            edit.item_id = id_
            edit.operation = operation
        _call("TUNEX_update_playlist", self.db, playlist, len(edits), array)
        return [edit.status for edit in array[:len(edits)]]

    # Bookmarks and the recycle list.

    def bookmarks(self):
        return self.browse(BOOKMARKS)

    def bookmark(self, id_):
        _call("TUNEX_insert_file_bookmark", self.db, id_)

    def unbookmark(self, id_):
        _call("TUNEX_delete_file_bookmark", self.db, id_)

    def recycled(self):
        return self.browse(RECYCLE)

    def recycle(self, id_):
        _call("TUNEX_insert_file_recycle", self.db, id_)

    def unrecycle(self, id_):
        _call("TUNEX_delete_file_recycle", self.db, id_)

    # The play counter.

    @property
    def play_count(self):
        count = ctypes.c_int()
        _call("TUNEX_get_playinfo", self.db, ctypes.byref(count))
        return count.value

    @play_count.setter
    def play_count(self, count):
        _call("TUNEX_update_playinfo_count", self.db, count)

    def played(self):
        """Raises the play counter by 1."""
        _call("TUNEX_update_playinfo", self.db)
