// Reads a WAV file the way a player would, for tests that check what a recorder left on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ravik_test {

struct WavContents {
  std::uint64_t file_bytes = 0;
  std::uint32_t riff_size = 0;  // the field at offset 4
  std::uint32_t data_size = 0;  // the field at offset 40
  std::uint32_t fmt_size = 0;
  std::uint16_t format = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint32_t byte_rate = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits = 0;
  std::vector<std::int16_t> samples;  // interleaved, as many as the file holds after the header

  std::size_t frames() const { return samples.size() / 2; }
};

// The file's header fields and samples; throws std::runtime_error when it cannot be read or
// is not a RIFF WAVE file with the 44-byte header.
WavContents read_wav(const std::string& path);

// Empty when the file is a complete 16-bit stereo 48000 Hz PCM WAV file whose size fields
// match its length, else what is wrong.
std::string wav_problem(const std::string& path);

}  // namespace ravik_test
