/*
 * Walks an ADTS file from header to header and records where each AAC payload lies, without
 * decoding or copying it. The scanner keeps its position between calls, so a file still being
 * written can be read in steps, with a cut-off tail left for the next call. Once the caller says
 * the file is complete, such a tail is an error.
 */
#include "core/adts_sound.h"

#include <array>

#include "core/byte_reader.h"

namespace ravik_core {
namespace {

constexpr std::array<int, 13> RATES = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};
constexpr int AAC_LC = 2;  // the audio object type; ADTS stores it less one

}  // namespace

AdtsScanner::AdtsScanner(std::string path) : path_(std::move(path)) {}

void AdtsScanner::read_on(bool complete) {
  ByteReader file(path_);
  if (!file.ok()) {
    if (complete) throw Unjoinable("the sound cannot be read");
    return;
  }
  while (next_ < file.size()) {
    unsigned char h[7];
    if (!file.read(next_, h, sizeof h)) {
      if (complete) throw Unjoinable("a broken ADTS header");
      break;  // the encoder has not written all of it yet
    }
    // The mask skips the MPEG version and checksum bits, so either value of those passes, but the
    // layer bits must be zero.
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) throw Unjoinable("a broken ADTS header");
    const bool check_sum = !(h[1] & 0x01);
    const int profile = h[2] >> 6;
    const int rate_index = (h[2] >> 2) & 0x0F;
    const int channels = ((h[2] & 0x01) << 2) | (h[3] >> 6);
    const std::uint32_t length = ((h[3] & 0x03u) << 11) | (h[4] << 3u) | (h[5] >> 5u);
    const int raw_frames = (h[6] & 0x03) + 1;
    const std::uint32_t header = check_sum ? 9 : 7;
    if (profile + 1 != AAC_LC || rate_index >= static_cast<int>(RATES.size()) || channels == 0)
      throw Unjoinable("sound that is not plain AAC-LC");
    if (raw_frames != 1) throw Unjoinable("ADTS frames holding several AAC frames");
    if (length <= header) throw Unjoinable("a broken ADTS frame");
    // The length counts the header too. next_ has not moved yet, so a later call rereads this
    // frame from its header.
    if (next_ + length > file.size()) {
      if (complete) throw Unjoinable("a broken ADTS frame");
      break;
    }
    const int this_format = (profile << 8) | (rate_index << 4) | channels;
    if (format_ < 0) {
      format_ = this_format;
      sound_.sample_rate = RATES[static_cast<std::size_t>(rate_index)];
      sound_.channels = channels;
      // Five bits of object type, four of rate index, four of channels: 48000 Hz stereo (index 3,
      // 2 channels) gives 0x1190, stored high byte first.
      const int config = (AAC_LC << 11) | (rate_index << 7) | (channels << 3);
      sound_.config = {static_cast<char>(config >> 8), static_cast<char>(config & 0xFF)};
    } else if (format_ != this_format) {
      throw Unjoinable("the sound changes its format");
    }
    Sample frame;
    frame.at = next_ + header;
    frame.size = length - header;
    frame.key = true;
    sound_.frames.push_back(frame);
    next_ += length;
  }
}

AdtsSound read_adts_sound(const std::string& path) {
  AdtsScanner scanner(path);
  scanner.read_on(true);
  return scanner.take();
}

}  // namespace ravik_core
