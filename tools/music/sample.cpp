/*
 * Writes a small tree of generated WAV tones and cover images from two tables, plus four plain
 * files in Misc. Each file goes through one lambda that reports whether it was newly written, and
 * a track is tagged only in that case, so files that were there already keep their tags. Folder
 * paths are gathered in a set on the way. The returned counts come from that set and the table
 * sizes, not from what was written in this run.
 */
#include "music/sample.h"

#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "music/media.h"
#include "text/output.h"

namespace tunex::tool {
namespace fs = std::filesystem;
namespace {

struct SampleTrack {
  // Relative to the sample folder; its parent folders are the ones counted.
  const char* file;
  const char* title;
  const char* artist;
  const char* album;
  const char* genre;
  unsigned year;
  // 0 for an album without disc numbers: tag_wav then writes no DISCNUMBER.
  unsigned disc;
  unsigned track;
};

const SampleTrack kTracks[] = {
    {"Rock/Cobalt Hearts/Northern Lines/01 Glass Harbor.wav", "Glass Harbor", "Cobalt Hearts",
     "Northern Lines", "Rock", 2019, 0, 1},
    {"Rock/Cobalt Hearts/Northern Lines/02 Signal Fire.wav", "Signal Fire", "Cobalt Hearts",
     "Northern Lines", "Rock", 2019, 0, 2},
    {"Rock/Cobalt Hearts/Quiet Engines/01 Rust and Rain.wav", "Rust and Rain", "Cobalt Hearts",
     "Quiet Engines", "Rock", 2021, 0, 1},
    {"Rock/Cobalt Hearts/Quiet Engines/02 Low Orbit.wav", "Low Orbit", "Cobalt Hearts",
     "Quiet Engines", "Rock", 2021, 0, 2},
    {"Jazz/Café Lumière/Heures Bleues/CD1/01 Minuit.wav", "Minuit", "Café Lumière", "Heures Bleues",
     "Jazz", 2008, 1, 1},
    {"Jazz/Café Lumière/Heures Bleues/CD1/02 Rue Sombre.wav", "Rue Sombre", "Café Lumière",
     "Heures Bleues", "Jazz", 2008, 1, 2},
    {"Jazz/Café Lumière/Heures Bleues/CD2/01 Aube.wav", "Aube", "Café Lumière", "Heures Bleues",
     "Jazz", 2008, 2, 1},
    {"Electronic/Vela/Neon Tides/01 Night Drive.wav", "Night \xF0\x9F\x8C\x99 Drive", "Vela",
     "Neon Tides", "Electronic", 2023, 0, 1},
    {"Electronic/Vela/Neon Tides/02 Tidal.wav",
     "Tidal, an extended mix that runs on and on past every field it was given", "Vela",
     "Neon Tides", "Electronic", 2023, 0, 2},
};

struct SampleImage {
  const char* file;
  bool png;
  Colour colour;
};

const SampleImage kImages[] = {
    {"Rock/Cobalt Hearts/Northern Lines/cover.png", true, {20, 40, 160}},
    {"Rock/Cobalt Hearts/Quiet Engines/Folder.PNG", true, {90, 90, 90}},
    {"Jazz/Café Lumière/Heures Bleues/front.bmp", false, {10, 20, 90}},
    {"Electronic/Vela/Neon Tides/art.png", true, {200, 0, 140}},
};

// The tables hold UTF-8. TagLib takes a std::string as Latin-1 unless told otherwise, which would
// garble "Café".
TagLib::String utf8(const std::string& text) {
  return TagLib::String(text, TagLib::String::UTF8);
}

// Needs the WAV to be on disk already, since TagLib opens it and adds the tags to it.
void tag_wav(const fs::path& path, const SampleTrack& track) {
  TagLib::RIFF::WAV::File file(path.c_str());
  TagLib::PropertyMap properties;
  properties["TITLE"] = utf8(track.title);
  properties["ARTIST"] = utf8(track.artist);
  properties["ALBUM"] = utf8(track.album);
  properties["GENRE"] = utf8(track.genre);
  properties["DATE"] = utf8(std::to_string(track.year));
  properties["TRACKNUMBER"] = utf8(std::to_string(track.track));
  // The total is fixed at 2, which suits the one album in the table that has disc numbers: disc 1
  // gives "1/2".
  if (track.disc != 0) properties["DISCNUMBER"] = utf8(std::to_string(track.disc) + "/2");
  file.setProperties(properties);
  if (!file.save()) throw std::runtime_error("cannot tag " + path.string());
}

}  // namespace

SampleCounts write_sample_tree(const fs::path& dir, bool force) {
  std::error_code error;
  // A missing folder passes, as is_directory is false for it. When is_empty fails it returns
  // false, so a folder that cannot be listed counts as filled and is refused.
  if (!force && fs::is_directory(dir) && !fs::is_empty(dir, error)) {
    throw std::runtime_error(dir.string() +
                             " is not empty; --force writes the sample beside what is there");
  }
  SampleCounts counts{};
  const auto write_file = [&](const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (write_new_file(path, text, false)) return true;
    counts.kept.push_back(path);
    return false;
  };
  std::set<fs::path> folders;
  const auto note_folders = [&](const fs::path& relative) {
    // Works on relative paths only: their parents end in an empty path, while the root of an
    // absolute path is its own parent and the loop would not end.
    for (fs::path folder = relative.parent_path(); !folder.empty(); folder = folder.parent_path()) {
      folders.insert(folder);
    }
  };
  unsigned hertz = 220;
  for (const SampleTrack& track : kTracks) {
    const fs::path path = dir / track.file;
    // The pitch rises even when the file is kept, so a track has the same tone in every run: 275
    // for the first, 330 for the second.
    if (write_file(path, wav_tone(hertz += 55, 250))) tag_wav(path, track);
    note_folders(track.file);
  }
  for (const SampleImage& image : kImages) {
    write_file(dir / image.file, image.png ? png_image(image.colour) : bmp_image(image.colour));
    note_folders(image.file);
  }
  write_file(dir / "Misc/birdsong.wav", wav_tone(880, 250));
  write_file(dir / "Misc/untagged.wav", wav_tone(440, 250));
  const std::string junk = "this only looks like audio\n";
  write_file(dir / "Misc/broken.mp3", std::vector<uint8_t>(junk.begin(), junk.end()));
  const std::string notes = "not music: the scan passes this file by\n";
  write_file(dir / "Misc/notes.txt", std::vector<uint8_t>(notes.begin(), notes.end()));
  // One call does for Misc, as its four files share the folder.
  note_folders("Misc/notes.txt");
  // The set drops repeats: 4 folders under Rock, 5 under Jazz, 3 under Electronic and Misc make
  // 13.
  counts.folders = folders.size();
  counts.tracks = std::size(kTracks) + 2;  // the file that only looks like audio is left out
  counts.images = std::size(kImages);
  return counts;
}

}  // namespace tunex::tool
