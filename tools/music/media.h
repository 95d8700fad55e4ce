// The bytes of tiny but valid media files, made here so that the sample tree
// holds nothing taken from elsewhere.
#ifndef TUNEX_TOOLS_MUSIC_MEDIA_H_
#define TUNEX_TOOLS_MUSIC_MEDIA_H_

#include <cstdint>
#include <vector>

namespace tunex::tool {

struct Colour {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// A WAV file: 8 kHz, 8-bit mono PCM, a sine tone of `hertz` for `milliseconds`.
std::vector<uint8_t> wav_tone(unsigned hertz, unsigned milliseconds);

// 2x2 pixels of one colour: a PNG (uncompressed deflate) and a 24-bit BMP.
std::vector<uint8_t> png_image(Colour colour);
std::vector<uint8_t> bmp_image(Colour colour);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_MUSIC_MEDIA_H_
