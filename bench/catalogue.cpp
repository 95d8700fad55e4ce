#include "catalogue.h"

#include <algorithm>

namespace tunex::bench {
namespace {

// splitmix64: the same stream on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be 0.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }

 private:
  uint64_t state_;
};

// Depends on its two arguments alone, not on earlier draws. A different salt for each use keeps,
// say, the size and the length of one track unrelated.
uint64_t mix(uint64_t value, uint64_t salt) {
  return Random(value * 0x100000001B3ull + salt).next();
}

// Every syllable is two units long, so a word decodes to one sequence of
// syllables and distinct numbers give names that differ ignoring case.
constexpr const char16_t* kSyllables[] = {
    u"ka", u"lo", u"mi", u"ra", u"ve", u"no", u"su", u"ti", u"da", u"re", u"po", u"an", u"el",
    u"or", u"us", u"in", u"be", u"zu", u"bé", u"zö", u"ñu", u"ły", u"ør", u"çi", u"åm"};
constexpr uint32_t kSyllableCount = sizeof(kSyllables) / sizeof(kSyllables[0]);

// The number in syllables, least significant first, at least `min_syllables`.
std::u16string word(uint64_t number, int min_syllables) {
  std::u16string text;
  // With 25 syllables, 27 splits into digits 2 and 1 and gives "milo". Short numbers are padded
  // with the zero syllable: 3 in two syllables is "raka".
  for (int i = 0; i < min_syllables || number > 0; ++i) {
    text += kSyllables[number % kSyllableCount];
    number /= kSyllableCount;
  }
  return text;
}

char16_t upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // The non-ASCII letters of the syllables, small and capital.
  static constexpr char16_t kSmall[] = u"\u00E9\u00F6\u00F1\u0142\u00F8\u00E7\u00E5";
  // Entry i is the capital of kSmall[i], so both strings must keep the same order and length.
  static constexpr char16_t kCapital[] = u"\u00C9\u00D6\u00D1\u0141\u00D8\u00C7\u00C5";
  for (size_t i = 0; kSmall[i] != 0; ++i) {
    if (kSmall[i] == c) return kCapital[i];
  }
  return c;
}

// Most names in title case, some all capitals, some all small letters.
std::u16string styled(std::u16string text, uint64_t style) {
  // Picks 0 and 1 raise every letter, 2 leaves the text as it is, and 3 to 19 raise the first
  // letter of each word.
  const uint64_t pick = style % 20;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool starts_word = i == 0 || text[i - 1] == u' ';
    if (pick < 2 || (pick > 2 && starts_word)) text[i] = upper(text[i]);
  }
  return text;
}

// The first word alone makes the name unique. The second may repeat; being below 625 = 25 * 25, it
// has exactly two syllables.
std::u16string two_words(uint64_t unique, uint64_t salt) {
  return word(unique, 2) + u" " + word(mix(unique, salt) % 625, 2);
}

std::u16string join(const std::u16string& folder, const std::u16string& name) {
  // An empty folder is the top level, so the path gets no leading separator.
  return folder.empty() ? name : folder + u"\\" + name;
}

// The first component in small ASCII letters: the catalogue must still find
// the folder, which was created in the case of its own name.
std::u16string respelled(std::u16string path) {
  for (char16_t& c : path) {
    if (c == u'\\') break;
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return path;
}

// Keeps the last two decimal digits: 7 gives "07".
std::u16string two_digits(uint32_t n) {
  return {static_cast<char16_t>(u'0' + n / 10 % 10), static_cast<char16_t>(u'0' + n % 10)};
}

Item folder(const std::u16string& path, const std::u16string& name) {
  Item item{};
  item.kind = ItemKind::kFolder;
  item.path = path;
  item.name = name;
  item.title = name;
  return item;
}

constexpr uint32_t kEpoch = 1600000000;

}  // namespace

Catalogue::Catalogue(uint32_t tracks) : tracks_(tracks) {
  Random random(0x74756E6578ull);
  // One genre per 250 tracks within the bounds: 1000 tracks give 4 genres, 10000 give 40, and from
  // 100000 on there are 400.
  const uint32_t genre_count = std::clamp<uint32_t>(tracks / 250, 4, 400);
  for (uint32_t g = 0; g < genre_count; ++g) {
    // Three words: no genre folder takes the name of an artist folder, which
    // has two, beside it at the top level.
    genres_.push_back(
        styled(two_words(g + 3, 1) + u" " + word(mix(g, 9) % kSyllableCount, 1), g % 4 ? 3 : 0));
  }
  uint32_t planned = 0;
  // An artist is begun only while tracks are still to be planned, so each one has at least one
  // album.
  while (planned < tracks) {
    const auto index = static_cast<uint32_t>(artists_.size());
    // Braces evaluate left to right, which fixes the order of the two draws. The album count stays
    // 0 until the albums exist.
    Artist artist{styled(two_words(index, 2), mix(index, 3)), random.below(genre_count),
                  random.below(2) == 0, static_cast<uint32_t>(albums_.size()), 0};
    // 1 to 4 albums, 2.5 on average; 6 to 14 tracks, 10 on average.
    const uint32_t album_count = 1 + random.below(4);
    for (uint32_t a = 0; a < album_count && planned < tracks; ++a) {
      const auto album = static_cast<uint32_t>(albums_.size());
      // The last album is cut to what remains, so the total is exactly `tracks`; it may fall below
      // 6.
      const uint32_t count = std::min(6 + random.below(9), tracks - planned);
      albums_.push_back({styled(two_words(album, 4), mix(album, 5)), count,
                         static_cast<uint16_t>(1960 + random.below(65))});
      planned += count;
    }
    // Counts the albums really added, as the loop may stop before album_count when the tracks run
    // out.
    artist.album_count = static_cast<uint32_t>(albums_.size()) - artist.first_album;
    artists_.push_back(artist);
  }
}

void Catalogue::for_each_item(const std::function<void(const Item&)>& visit) const {
  // Local to the call, so every walk visits the genre folders again, each just before the first
  // artist filed under it. A genre with no such artist gets no folder.
  std::vector<bool> genre_made(genres_.size());
  uint32_t ordinal = 0;
  for (const Artist& artist : artists_) {
    std::u16string base;
    if (artist.under_genre) {
      base = genres_[artist.genre];
      if (!genre_made[artist.genre]) visit(folder(u"", base));
      genre_made[artist.genre] = true;
    }
    visit(folder(base, artist.name));
    const std::u16string artist_path = join(base, artist.name);
    for (uint32_t a = artist.first_album; a < artist.first_album + artist.album_count; ++a) {
      const Album& album = albums_[a];
      visit(folder(artist_path, album.name));
      const std::u16string album_path = join(artist_path, album.name);

      Item cover{};
      cover.kind = ItemKind::kImage;
      cover.path = album_path;
      cover.name = a % 5 == 0 ? u"Folder.JPG" : u"cover.jpg";
      cover.key32 = 20000 + static_cast<uint32_t>(mix(a, 7) % 400000);
      cover.size = cover.key32;
      visit(cover);

      // The ordinal runs on across albums and artists, while t restarts at 1 as the track number.
      for (uint32_t t = 1; t <= album.track_count; ++t, ++ordinal) {
        Item track{};
        track.kind = ItemKind::kTrack;
        track.path = ordinal % 7 == 3 ? respelled(album_path) : album_path;
        // Titles may repeat; the track number put before them keeps file names distinct within an
        // album.
        track.title =
            styled(word(mix(ordinal, 11) % 15625, 1) + u" " + word(mix(ordinal, 13) % 625, 2),
                   mix(ordinal, 17));
        track.name = two_digits(t) + u" " + track.title + u".mp3";
        track.genre = genres_[artist.genre];
        track.artist = artist.name;
        track.album = album.name;
        track.year = album.year;
        track.key16 = static_cast<uint16_t>(t);
        // Sorts by year, then track number: track 5 of 1987 gets 19870005.
        track.key32 = uint32_t{album.year} * 10000 + t;
        track.size = 2000000 + static_cast<uint32_t>(mix(ordinal, 19) % 8000000);
        track.mtime = kEpoch + ordinal;
        track.length_ms = 90000 + static_cast<uint32_t>(mix(ordinal, 23) % 400000);
        track.ordinal = ordinal;
        visit(track);
      }
    }
  }
}

uint32_t Catalogue::single_track(int kind, int i) const {
  // Ending in an even digit, never in the 7 or 1 of the refreshed and the
  // deleted tracks; runs ten or more apart.
  const uint32_t step = static_cast<uint32_t>(uint64_t{tracks_} * static_cast<uint32_t>(i) / 20);
  return step / 10 * 10 + 2 + 2 * static_cast<uint32_t>(kind);
}

void Catalogue::deep_track(std::u16string* folder, std::u16string* name) const {
  bool found = false;
  for_each_item([&](const Item& item) {
    if (found || item.kind != ItemKind::kTrack || item.ordinal < tracks_ / 2 ||
        item.ordinal % 7 == 3 || std::count(item.path.begin(), item.path.end(), u'\\') != 2) {
      return;
    }
    *folder = item.path;
    *name = item.name;
    found = true;
  });
}

// Only time and size change, by a day and a byte; path, name and ordinal stay, so the copy still
// stands for the same track.
Item Catalogue::refreshed_copy(const Item& track) {
  Item copy = track;
  copy.mtime += 86400;
  copy.size += 1;
  return copy;
}

}  // namespace tunex::bench
