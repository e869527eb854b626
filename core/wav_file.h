// A 16-bit stereo PCM WAV file that is complete and valid after every write: its two size
// fields are brought up to date each time frames are added.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ravik_core {

class WavFile {
 public:
  // The header's size: a file no longer than this holds no sound.
  static constexpr std::uintmax_t HEADER_BYTES = 44;
  // Largest data size the 32-bit RIFF size field allows (36 + data ≤ 4294967295), rounded down
  // to whole frames.
  static constexpr std::uint64_t MAX_DATA_BYTES = (4294967295ULL - 36) / 4 * 4;

  // Creates (or replaces) the file at path (UTF-8) and writes the header of an empty file.
  // Throws std::runtime_error with the system's text when it cannot. max_data_bytes lowers the
  // size limit, for tests that cannot write gigabytes.
  explicit WavFile(const std::string& path, int sample_rate,
                   std::uint64_t max_data_bytes = MAX_DATA_BYTES);

  // Appends frames of interleaved left/right samples. Throws std::runtime_error when the disk
  // refuses them or they would pass the size limit; a block that does not fit is not written.
  void write(const std::vector<std::int16_t>& samples);
  // Appends silent frames.
  void write_silence(std::uint64_t frames);
  // Flushes and closes; further writes are refused. Throws std::runtime_error.
  void close();

  std::uint64_t frames() const { return data_bytes_ / 4; }

 private:
  void append(const char* bytes, std::uint64_t count);
  void update_sizes();
  [[noreturn]] void fail(const std::string& what) const;

  std::string path_;
  std::ofstream out_;
  std::uint64_t data_bytes_ = 0;
  std::uint64_t max_data_bytes_;
};

// The header of a 16-bit stereo WAV stream whose length is not known yet (both size fields at
// their largest): what a reader of a pipe takes as "until the stream ends".
std::string wav_stream_header(int sample_rate);

}  // namespace ravik_core
