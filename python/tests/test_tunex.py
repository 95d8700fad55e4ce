"""The Python module against the library it loads: records, texts, the
catalogue's calls, paging and errors."""
import ctypes
import os
import re
import resource
import signal
import tempfile
import unittest

import tunex


def sample(catalogue):
    """A folder with two tracks of one album, rebuilt; their ids."""
    folder = catalogue.add(tunex.KIND_FOLDER, "", "Music")
    fields = dict(top="Rock", mid="The Examples", low="First Light")
    dawn = catalogue.add(tunex.KIND_TRACK, "Music", "01 Dawn.flac", title="Dawn", key16=1,
                         **fields)
    dusk = catalogue.add(tunex.KIND_TRACK, "Music", "02 Dusk.flac", title="Dusk", key16=2,
                         **fields)
    catalogue.rebuild()
    return folder, dawn, dusk


class Scratch(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folder = scratch.name


class RecordLayout(unittest.TestCase):
    def test_offsets_are_the_headers(self):
        # The header asserts every field's offset; the Structures must agree.
        header = os.environ.get("TUNEX_HEADER")
        if not header:
            self.skipTest("TUNEX_HEADER names no header")
        with open(header, encoding="utf-8") as text:
            asserts = re.findall(r"offsetof\((\w+), (\w+)\) == (\d+)", text.read())
        self.assertGreater(len(asserts), 30)
        for record, field, offset in asserts:
            with self.subTest(record=record, field=field):
                self.assertEqual(getattr(getattr(tunex, record), field).offset, int(offset))

    def test_version(self):
        self.assertRegex(tunex.__version__, r"^\d+\.\d+\.\d+$")


class Texts(unittest.TestCase):
    def test_round_trip_outside_ascii(self):
        for text in ["Café Lumière", "日本語", "\U0001F3B5 notes", ""]:
            with self.subTest(text=text):
                self.assertEqual(tunex._from_units(tunex._to_units(text, 32)), text)

    def test_cut_to_the_field_without_splitting_a_pair(self):
        self.assertEqual(tunex._from_units(tunex._to_units("x" * 40, 32)), "x" * 32)
        # 31 units and a pair: the pair does not fit whole and is left out.
        self.assertEqual(tunex._from_units(tunex._to_units("x" * 31 + "\U0001F3B5", 32)),
                         "x" * 31)


class CatalogueCalls(Scratch):
    def test_add_get_and_paths(self):
        with tunex.Catalogue(self.folder) as catalogue:
            folder, dawn, dusk = sample(catalogue)
            self.assertEqual(tunex.kind_of(folder), tunex.KIND_FOLDER)
            self.assertEqual(tunex.kind_of(dawn), tunex.KIND_TRACK)
            self.assertEqual(catalogue.path_of(dusk), "Music\\02 Dusk.flac")
            self.assertEqual(catalogue.id_of("music/02 dusk.flac"), dusk)
            self.assertEqual(catalogue.id_of(""), tunex.ROOT_ID)
            self.assertEqual(catalogue.name_of(dawn), "Dawn")
            properties = catalogue.get(dusk)
            self.assertEqual((properties.name, properties.title, properties.key16),
                             ("02 Dusk.flac", "Dusk", 2))
            self.assertEqual((properties.top, properties.mid, properties.low),
                             ("Rock", "The Examples", "First Light"))

    def test_browse_pages_through_a_view(self):
        with tunex.Catalogue(self.folder) as catalogue:
            folder, dawn, dusk = sample(catalogue)
            for page in (1, 2, 64):
                with self.subTest(page=page):
                    names = [entry.name for entry in catalogue.browse(folder, page=page)]
                    self.assertEqual(names, ["Dawn", "Dusk"])
            self.assertEqual([e.name for e in catalogue.browse(tunex.item_id(tunex.KIND_TOP))],
                             ["Rock"])
            rock = next(iter(catalogue.browse(tunex.item_id(tunex.KIND_TOP)))).id
            by_number = catalogue.browse(rock, tunex.LIST_ORDER_KEY16 | tunex.LIST_GROUP_TOP)
            self.assertEqual([entry.id for entry in by_number], [dawn, dusk])
            self.assertEqual(catalogue.count(), 1)

    def test_playlists_bookmarks_and_delete(self):
        with tunex.Catalogue(self.folder) as catalogue:
            folder, dawn, dusk = sample(catalogue)
            evening = catalogue.add_playlist("Evening", [dusk, dawn])
            self.assertEqual([(e.id, e.name) for e in catalogue.playlists()],
                             [(evening, "Evening")])
            self.assertEqual([e.id for e in catalogue.browse(evening)], [dusk, dawn])
            self.assertEqual(catalogue.edit_playlist(evening, add=[dawn], remove=[dusk]),
                             [tunex.TUNEX_E_DUPLICATE, tunex.TUNEX_OK])
            catalogue.rename_playlist(evening, "Night")
            self.assertEqual(catalogue.name_of(evening), "Night")

            catalogue.bookmark(dusk)
            self.assertEqual([e.id for e in catalogue.bookmarks()], [dusk])
            self.assertTrue(catalogue.get(dusk).bookmarked)
            catalogue.unbookmark(dusk)
            self.assertEqual(list(catalogue.bookmarks()), [])
            catalogue.recycle(dawn)
            self.assertTrue(catalogue.get(dawn).recycled)

            catalogue.delete(folder)
            with self.assertRaises(tunex.TunexError) as raised:
                catalogue.id_of("Music\\01 Dawn.flac")
            self.assertEqual((raised.exception.code, raised.exception.name),
                             (-3, "TUNEX_E_NOT_FOUND"))
            catalogue.delete_playlist(evening)

    def test_the_block_writes_back_and_a_reopen_reads_it(self):
        with tunex.Catalogue(self.folder) as catalogue:
            folder, dawn, dusk = sample(catalogue)
            catalogue.play_count = 10
            catalogue.played()
        with tunex.Catalogue(self.folder) as catalogue:
            self.assertEqual(catalogue.id_of("Music\\01 Dawn.flac"), dawn)
            self.assertEqual(catalogue.play_count, 11)
            self.assertEqual([entry.name for entry in catalogue.browse(folder)], ["Dawn", "Dusk"])

    def test_a_block_that_raises_writes_nothing(self):
        with self.assertRaises(RuntimeError):
            with tunex.Catalogue(self.folder) as catalogue:
                sample(catalogue)
                raise RuntimeError("stop")
        with tunex.Catalogue(self.folder) as catalogue:
            self.assertEqual(catalogue.count(), 0)

    def test_a_failed_write_back_keeps_the_changes_for_another(self):
        # A file size limit makes the write-back fail part way (EFBIG).
        soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
        previous = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        self.addCleanup(signal.signal, signal.SIGXFSZ, previous)
        with self.assertRaises(tunex.TunexError) as raised:
            with tunex.Catalogue(self.folder) as catalogue:
                folder, dawn, dusk = sample(catalogue)
                resource.setrlimit(resource.RLIMIT_FSIZE, (100, hard))
        resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
        self.assertEqual(raised.exception.name, "EFBIG")
        catalogue.update()
        catalogue.close()
        with tunex.Catalogue(self.folder) as catalogue:
            self.assertEqual(catalogue.id_of("Music\\02 Dusk.flac"), dusk)
            self.assertEqual([entry.name for entry in catalogue.browse(folder)], ["Dawn", "Dusk"])

    def test_move_and_rename(self):
        with tunex.Catalogue(self.folder) as catalogue:
            folder, dawn, dusk = sample(catalogue)
            other = catalogue.add(tunex.KIND_FOLDER, "", "Other")
            catalogue.move(dusk, "Other")
            self.assertEqual(catalogue.path_of(dusk), "Other\\02 Dusk.flac")
            catalogue.rename(dawn, "01 Sunrise.flac", title="Sunrise")
            self.assertEqual(catalogue.path_of(dawn), "Music\\01 Sunrise.flac")
            self.assertEqual(catalogue.name_of(dawn), "Sunrise")
            self.assertEqual([e.id for e in catalogue.browse(other)], [dusk])

    def test_images_batches_and_refresh(self):
        with tunex.Catalogue(self.folder) as catalogue:
            folder, dawn, dusk = sample(catalogue)
            cover, note = catalogue.add_all([
                (tunex.KIND_IMAGE, "Music", "cover.jpg", {}),
                (tunex.KIND_IMAGE, "Music", "note.png", {"key32": 7}),
            ])
            self.assertEqual(catalogue.get(note).key32, 7)
            catalogue.link_image(cover, dawn)
            self.assertEqual(catalogue.image_of(dawn), "Music\\cover.jpg")
            catalogue.unlink_image(cover, dawn)
            with self.assertRaises(tunex.TunexError) as raised:
                catalogue.image_of(dawn)
            self.assertEqual(raised.exception.name, "TUNEX_E_ARGUMENT")

            catalogue.refresh(dusk, "Music", "02 Dusk.flac", title="Dusk (live)", top="Jazz")
            self.assertEqual((catalogue.get(dusk).title, catalogue.get(dusk).top),
                             ("Dusk (live)", "Jazz"))
            genres = [e.name for e in catalogue.browse(tunex.item_id(tunex.KIND_TOP))]
            self.assertEqual(genres, ["Jazz", "Rock"])

    def test_exec_mode_shows_values_no_track_uses(self):
        with tunex.Catalogue(self.folder) as catalogue:
            folder, dawn, dusk = sample(catalogue)
            catalogue.delete(dawn)
            catalogue.delete(dusk)
            catalogue.rebuild()
            artists = tunex.item_id(tunex.KIND_MID)
            self.assertEqual(list(catalogue.browse(artists)), [])
            tunex.set_execmode(0)
            try:
                self.assertEqual([e.name for e in catalogue.browse(artists)], ["The Examples"])
            finally:
                tunex.set_execmode(1)


class Errors(Scratch):
    def test_codes_and_names(self):
        with tunex.Catalogue(self.folder) as catalogue:
            cases = [
                (lambda: catalogue.id_of("nowhere"), -3, "TUNEX_E_NOT_FOUND"),
                (lambda: list(catalogue.browse(tunex.item_id(tunex.KIND_TRACK, 1))), -2,
                 "TUNEX_E_ARGUMENT"),
                (lambda: catalogue.add(tunex.KIND_TRACK, "nowhere", "a.flac"), -3,
                 "TUNEX_E_NOT_FOUND"),
            ]
            for call, code, name in cases:
                with self.subTest(name=name):
                    with self.assertRaises(tunex.TunexError) as raised:
                        call()
                    self.assertEqual((raised.exception.code, raised.exception.name), (code, name))

    def test_two_slots_then_no_slot(self):
        folders = [tempfile.TemporaryDirectory() for _ in range(3)]
        for folder in folders:
            self.addCleanup(folder.cleanup)
        with tunex.Catalogue(folders[0].name), tunex.Catalogue(folders[1].name):
            with self.assertRaises(tunex.TunexError) as raised:
                tunex.Catalogue(folders[2].name)
            self.assertEqual(raised.exception.name, "TUNEX_E_NO_SLOT")

    def test_delete_db_of_nothing_names_the_error_number(self):
        with self.assertRaises(tunex.TunexError) as raised:
            tunex.delete_db(self.folder)
        self.assertEqual(raised.exception.name, "ENOENT")

    def test_a_closed_catalogue_refuses_calls(self):
        catalogue = tunex.Catalogue(self.folder)
        catalogue.close()
        with self.assertRaises(ValueError):
            catalogue.update()


if __name__ == "__main__":
    unittest.main()
