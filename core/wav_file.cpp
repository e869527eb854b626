/*
 * Writes a 44-byte header, then adds samples behind it and rewrites the size fields after each
 * append, so the file does not depend on close to be readable. write and write_silence check the
 * limit first, then hand their bytes to append, which counts them and calls update_sizes. Failures
 * go through fail, which reads errno; that is why errno is cleared before the stream calls.
 */
#include "core/wav_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/files.h"

namespace ravik_core {
namespace {

void put_u32(char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

void put_u16(char* at, std::uint16_t value) {
  at[0] = static_cast<char>(value & 0xff);
  at[1] = static_cast<char>(value >> 8);
}

std::array<char, WavFile::HEADER_BYTES> header(int sample_rate) {
  std::array<char, WavFile::HEADER_BYTES> h{};
  auto text = [&](std::size_t at, const char* four) { std::copy(four, four + 4, h.begin() + at); };
  text(0, "RIFF");
  // The 44 header bytes less the first 8 (the tag and this field), with no data yet.
  put_u32(&h[4], 36);
  text(8, "WAVE");
  text(12, "fmt ");
  put_u32(&h[16], 16);
  put_u16(&h[20], 1);
  put_u16(&h[22], 2);
  put_u32(&h[24], static_cast<std::uint32_t>(sample_rate));
  // Bytes per second at 4 bytes a frame: 48000 frames make 192000.
  put_u32(&h[28], static_cast<std::uint32_t>(sample_rate) * 4);
  put_u16(&h[32], 4);
  put_u16(&h[34], 16);
  text(36, "data");
  put_u32(&h[40], 0);
  return h;
}

}  // namespace

WavFile::WavFile(const std::string& path, int sample_rate, std::uint64_t max_data_bytes)
    : path_(path), max_data_bytes_(max_data_bytes) {
  errno = 0;
  out_.open(platform::stream_path(path), std::ios::binary | std::ios::out | std::ios::trunc);
  if (!out_) fail("cannot create");
  std::array<char, WavFile::HEADER_BYTES> h = header(sample_rate);
  out_.write(h.data(), h.size());
  out_.flush();
  if (!out_) fail("cannot write");
}

void WavFile::write(const std::vector<std::int16_t>& samples) {
  std::uint64_t bytes = samples.size() * sizeof(std::int16_t);
  if (data_bytes_ + bytes > max_data_bytes_) {
    throw std::runtime_error("WAV file " + path_ + " reached the 4 GB limit of its size fields");
  }
  // Samples are stored little-endian whatever the machine.
  std::vector<char> raw(bytes);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The cast keeps the bit pattern of negative samples: -2 becomes 0xFFFE and is stored as FE
    // FF.
    put_u16(&raw[2 * i], static_cast<std::uint16_t>(samples[i]));
  }
  append(raw.data(), bytes);
}

void WavFile::write_silence(std::uint64_t frames) {
  std::uint64_t bytes = frames * 4;
  if (data_bytes_ + bytes > max_data_bytes_) {
    throw std::runtime_error("WAV file " + path_ + " reached the 4 GB limit of its size fields");
  }
  // One shared block of zeros keeps memory use fixed however long the silence: 100000 frames are
  // 400000 bytes, written as six full blocks and one of 6784.
  static const std::vector<char> zeros(64 * 1024, 0);
  for (std::uint64_t left = bytes; left > 0;) {
    std::uint64_t n = std::min<std::uint64_t>(left, zeros.size());
    append(zeros.data(), n);
    left -= n;
  }
}

void WavFile::append(const char* bytes, std::uint64_t count) {
  if (!out_.is_open()) throw std::runtime_error("WAV file " + path_ + " is closed");
  errno = 0;
  // update_sizes leaves the position at byte 44, where the data starts; without this seek each
  // block would overwrite the first samples.
  out_.seekp(0, std::ios::end);
  out_.write(bytes, static_cast<std::streamsize>(count));
  if (!out_) fail("cannot write");
  // Must be counted before update_sizes, which works out both fields from it.
  data_bytes_ += count;
  update_sizes();
}

void WavFile::update_sizes() {
  char size[4];
  // The cast loses nothing as long as the limit given to the constructor is no higher than
  // MAX_DATA_BYTES.
  put_u32(size, static_cast<std::uint32_t>(36 + data_bytes_));
  out_.seekp(4);
  out_.write(size, 4);
  put_u32(size, static_cast<std::uint32_t>(data_bytes_));
  out_.seekp(40);
  out_.write(size, 4);
  out_.flush();
  if (!out_) fail("cannot write");
}

void WavFile::close() {
  if (!out_.is_open()) return;
  errno = 0;
  update_sizes();
  out_.close();
  if (!out_) fail("cannot close");
}

std::string wav_stream_header(int sample_rate) {
  std::array<char, WavFile::HEADER_BYTES> h = header(sample_rate);
  put_u32(&h[4], 0xffffffffU);
  put_u32(&h[40], 0xffffffffU);
  return std::string(h.data(), h.size());
}

void WavFile::fail(const std::string& what) const {
  // A stream can fail without setting errno, in which case the zero stored earlier selects the
  // general text.
  std::string reason = errno ? std::error_code(errno, std::generic_category()).message()
                             : std::string("input/output error");
  throw std::runtime_error(what + " " + path_ + ": " + reason);
}

}  // namespace ravik_core
