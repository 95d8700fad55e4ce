/*
 * Reads one audio file through TagLib into a TrackInfo. There are two early returns that leave the
 * remaining fields at their defaults, so a caller has to look at `readable` before it relies on
 * titles, numbers or audio properties.
 */
#include "music/tags.h"

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <cstdlib>

#include "text/text.h"

namespace tunex::tool {
namespace {

std::u16string text_of(const TagLib::String& text) {
  // to8Bit(true) asks for UTF-8, the form utf8_to_utf16 takes.
  return utf8_to_utf16(text.to8Bit(true));
}

// "2/3" and "2" both give 2.
unsigned leading_number(const TagLib::PropertyMap& properties, const char* key) {
  const auto found = properties.find(key);
  if (found == properties.end() || found->second.isEmpty()) return 0;
  // strtoul stops at the first character that is not a digit, and gives 0 for text without a
  // leading number.
  return static_cast<unsigned>(
      std::strtoul(found->second.front().to8Bit(true).c_str(), nullptr, 10));
}

}  // namespace

TrackInfo read_track_info(const std::filesystem::path& file) {
  TrackInfo info;
  const TagLib::FileRef ref(file.c_str());
  // TagLib opens some files that hold no audio at all; those have no rate.
  if (ref.isNull()) return info;
  const TagLib::AudioProperties* audio = ref.audioProperties();
  const bool has_audio = audio != nullptr && audio->sampleRate() > 0;
  // Set before the next return, so a file with tag text but no audio is recognised though not
  // readable.
  info.recognised = has_audio || (ref.tag() != nullptr && !ref.tag()->isEmpty());
  if (ref.tag() == nullptr || !has_audio) return info;
  info.readable = true;
  const TagLib::Tag& tag = *ref.tag();
  info.title = text_of(tag.title());
  info.genre = text_of(tag.genre());
  info.artist = text_of(tag.artist());
  info.album = text_of(tag.album());
  info.year = tag.year();
  info.track = tag.track();
  // TagLib's Tag has no disc number; it has to come from the property map.
  info.disc = leading_number(ref.file()->properties(), "DISCNUMBER");
  info.length_ms = static_cast<unsigned>(audio->lengthInMilliseconds());
  info.bitrate_kbps = static_cast<unsigned>(audio->bitrate());
  info.sample_rate = static_cast<unsigned>(audio->sampleRate());
  return info;
}

}  // namespace tunex::tool
