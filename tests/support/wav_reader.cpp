/*
 * Decodes a WAV file with the plain 44-byte header and judges whether it is complete. read_wav
 * refuses other layouts by throwing and copies the header fields as they stand, even when they
 * contradict the file. wav_problem builds on it and turns an exception into its answer, so callers
 * get text in both cases.
 */
#include "tests/support/wav_reader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ravik_test {
namespace {

// Little-endian: the bytes 80 BB 00 00 give 0x0000BB80, 48000. Without the casts to unsigned char,
// a byte from 0x80 up could be sign-extended and spoil the higher bits.
std::uint32_t u32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

}  // namespace

WavContents read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") ||
      bytes.compare(36, 4, "data") != 0) {
    throw std::runtime_error(path + " is not a WAV file with a 44-byte header");
  }
  WavContents wav;
  wav.file_bytes = bytes.size();
  wav.riff_size = u32(bytes, 4);
  wav.fmt_size = u32(bytes, 16);
  wav.format = u16(bytes, 20);
  wav.channels = u16(bytes, 22);
  wav.rate = u32(bytes, 24);
  wav.byte_rate = u32(bytes, 28);
  wav.block_align = u16(bytes, 32);
  wav.bits = u16(bytes, 34);
  wav.data_size = u32(bytes, 40);
  // The samples run to the end of the file, whatever data_size claims; an odd last byte is
  // dropped.
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
    wav.samples.push_back(static_cast<std::int16_t>(u16(bytes, at)));
  }
  return wav;
}

std::string wav_problem(const std::string& path) {
  WavContents wav;
  try {
    wav = read_wav(path);
  } catch (const std::exception& e) {
    return e.what();
  }
  if (wav.fmt_size != 16 || wav.format != 1 || wav.channels != 2 || wav.rate != 48000 ||
      wav.byte_rate != 192000 || wav.block_align != 4 || wav.bits != 16) {
    return "format fields are not 16-bit stereo 48000 Hz PCM";
  }
  // read_wav has refused files under 44 bytes, so the subtraction cannot wrap.
  if (wav.data_size != wav.file_bytes - 44) {
    return "data size " + std::to_string(wav.data_size) + " but " +
           std::to_string(wav.file_bytes - 44) + " bytes follow the header";
  }
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
  if (wav.riff_size != 36 + wav.data_size) return "RIFF size does not match the data size";
  if (wav.data_size % 4 != 0) return "data size is not whole frames";
  return {};
}

}  // namespace ravik_test
