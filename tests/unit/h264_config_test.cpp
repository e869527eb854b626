// Which segments' pictures may share a track: configuration records as libx264 writes them
// (the capture's baseline and a high profile with scaling-list syntax in its way), once with
// the frame timing a capture normally has and once as ffmpeg times frames in microseconds, and
// two that ffmpeg wrote for one recording under Wine with other rates guessed.
#include <gtest/gtest.h>

#include <string>

#include "core/h264_config.h"

namespace {

std::string bytes(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Sets bit `bit` (from the first byte's top) of `record` to its other value.
std::string flipped(std::string record, std::size_t bit) {
  record[bit / 8] = static_cast<char>(record[bit / 8] ^ (0x80 >> (bit % 8)));
  return record;
}

const std::string BASELINE =
    bytes("0142c00dffe100166742c00dda0507ec0440000003004000000f03c50aa801000468ce0fc8");
const std::string BASELINE_MICROSECONDS =
    bytes("0142c00dffe100166742c00dda0507ec0440000003004007a12003c50aa801000468ce0fc8");
// Two segments of one recording under Wine on a busy machine: ffmpeg guessed other frame
// rates, so the level, the timing and the VUI's limits after it differ.
const std::string WINDOWS_LEVEL_30 =
    bytes("0142c01effe100186742c01eda0280bfe584000003000400000300fa3c58ba8001000468ce0fc8");
const std::string WINDOWS_LEVEL_31 =
    bytes("0142c01fffe100186742c01fda0280bfe584000003000400000301a23c60ca8001000468ce0fc8");
const std::string HIGH = bytes(
    "0164000dffe100176764000dacb20283f60220000003002000000781e2854901000668ebc3cb22c0fdf8f800");
const std::string HIGH_MICROSECONDS = bytes(
    "0164000dffe100176764000dacb20283f60220000003002003d09001e2854901000668ebc3cb22c0fdf8f800");

// Byte 8 onwards is the parameter set: 6 bytes of record head, 2 of its size.
constexpr std::size_t SPS_BIT = 8 * 8;

struct Case {
  const char* name;
  std::string a;
  std::string b;
  bool alike;
};

TEST(DecodesAlike, OnlyWhatDecodingDoesNotReadMayDiffer) {
  const Case cases[] = {
      {"the same record", BASELINE, BASELINE, true},
      {"baseline timed in microseconds", BASELINE, BASELINE_MICROSECONDS, true},
      {"high profile timed in microseconds", HIGH, HIGH_MICROSECONDS, true},
      {"another level, timing and limits", WINDOWS_LEVEL_30, WINDOWS_LEVEL_31, true},
      {"another profile", BASELINE, HIGH, false},
      // The width in macroblocks (the third byte of the payload after the level).
      {"another width", BASELINE, flipped(BASELINE, SPS_BIT + 8 * 5 + 1), false},
      // The cropping's presence, the last thing decoding reads before the VUI.
      {"cropped", BASELINE, flipped(BASELINE, SPS_BIT + 8 * 7 + 3), false},
      {"another picture parameter set", BASELINE, flipped(BASELINE, 8 * 34 + 3), false},
      {"a record cut short", BASELINE, BASELINE_MICROSECONDS.substr(0, 20), false},
      {"an empty record", BASELINE, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ravik_core::decodes_alike(c.a, c.b), c.alike) << c.name;
    EXPECT_EQ(ravik_core::decodes_alike(c.b, c.a), c.alike) << c.name << ", the other way";
  }
}

}  // namespace
