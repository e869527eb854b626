#include "core/media_files.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "core/byte_reader.h"
#include "core/error.h"
#include "platform/files.h"
#include "platform/utf8_path.h"

namespace ravik_core {
namespace {

std::uint64_t big_endian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

bool read_at(std::ifstream& file, std::uint64_t at, unsigned char* into, std::size_t count) {
  file.clear();
  file.seekg(static_cast<std::streamoff>(at));
  file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
  return static_cast<std::size_t>(file.gcount()) == count;
}

// One box of an MP4 file: where its contents begin and end.
struct Box {
  std::array<char, 4> type{};
  std::uint64_t body = 0;
  std::uint64_t end = 0;
};

std::optional<Box> box_at(std::ifstream& file, std::uint64_t at, std::uint64_t limit) {
  unsigned char head[16];
  if (at + 8 > limit || !read_at(file, at, head, 8)) return std::nullopt;
  Box box;
  std::copy(head + 4, head + 8, box.type.begin());
  std::uint64_t size = big_endian(head, 4);
  box.body = at + 8;
  if (size == 1) {
    if (!read_at(file, at + 8, head + 8, 8)) return std::nullopt;
    size = big_endian(head + 8, 8);
    box.body = at + 16;
  } else if (size == 0) {
    size = limit - at;
  }
  box.end = at + size;
  if (box.end < box.body || box.end > limit) return std::nullopt;
  return box;
}

// The first box of `type` among the boxes from `from` to `limit`.
std::optional<Box> find_box(std::ifstream& file, std::uint64_t from, std::uint64_t limit,
                            const char* type) {
  for (std::uint64_t at = from; at < limit;) {
    std::optional<Box> box = box_at(file, at, limit);
    if (!box) return std::nullopt;
    if (std::equal(box->type.begin(), box->type.end(), type)) return box;
    at = box->end;
  }
  return std::nullopt;
}

// One element of a Matroska (EBML) file: its id (length marker kept), where its contents
// begin and end; an unknown size reaches to `limit`.
struct Element {
  std::uint64_t id = 0;
  std::uint64_t body = 0;
  std::uint64_t end = 0;
};

// An EBML variable-length number at `at`: its value (with the length marker when `keep_marker`)
// and its length in bytes; an all-ones size comes back as nothing.
std::optional<std::pair<std::uint64_t, int>> ebml_number(std::ifstream& file, std::uint64_t at,
                                                         bool keep_marker, bool& unknown) {
  unsigned char bytes[8];
  if (!read_at(file, at, bytes, 1) || bytes[0] == 0) return std::nullopt;
  int length = 1;
  while (!(bytes[0] & (0x80 >> (length - 1)))) ++length;
  if (length > 1 && !read_at(file, at + 1, bytes + 1, static_cast<std::size_t>(length - 1)))
    return std::nullopt;
  std::uint64_t value = big_endian(bytes, length);
  const std::uint64_t marker = std::uint64_t{1} << (7 * length);
  unknown = !keep_marker && value == marker * 2 - 1;
  if (!keep_marker) value -= marker;
  return std::make_pair(value, length);
}

std::optional<Element> element_at(std::ifstream& file, std::uint64_t at, std::uint64_t limit) {
  bool unknown = false;
  auto id = ebml_number(file, at, true, unknown);
  if (!id) return std::nullopt;
  auto size = ebml_number(file, at + id->second, false, unknown);
  if (!size) return std::nullopt;
  Element element{id->first, at + id->second + size->second, limit};
  if (!unknown) element.end = element.body + size->first;
  if (element.end > limit || element.end < element.body) return std::nullopt;
  return element;
}

std::optional<Element> find_element(std::ifstream& file, std::uint64_t from, std::uint64_t limit,
                                    std::uint64_t id) {
  for (std::uint64_t at = from; at < limit;) {
    std::optional<Element> element = element_at(file, at, limit);
    if (!element) return std::nullopt;
    if (element->id == id) return element;
    at = element->end;
  }
  return std::nullopt;
}

constexpr std::uint64_t EBML_SEGMENT = 0x18538067;
constexpr std::uint64_t EBML_INFO = 0x1549A966;
constexpr std::uint64_t EBML_TIMECODE_SCALE = 0x2AD7B1;
constexpr std::uint64_t EBML_DURATION = 0x4489;

}  // namespace

std::optional<double> mkv_duration_s(const std::string& path) {
  std::ifstream file(platform::stream_path(path), std::ios::binary);
  const platform::FileInfo found = platform::file_info(path);
  if (!file || found.kind != platform::FileKind::file) return std::nullopt;
  const std::uint64_t size = found.size;
  std::optional<Element> segment = find_element(file, 0, size, EBML_SEGMENT);
  if (!segment) return std::nullopt;
  std::optional<Element> info = find_element(file, segment->body, segment->end, EBML_INFO);
  if (!info) return std::nullopt;
  // The scale's default: a time code counts milliseconds.
  std::uint64_t scale_ns = 1000000;
  if (auto scale = find_element(file, info->body, info->end, EBML_TIMECODE_SCALE)) {
    unsigned char bytes[8];
    const auto count = static_cast<std::size_t>(scale->end - scale->body);
    if (count < 1 || count > 8 || !read_at(file, scale->body, bytes, count)) return std::nullopt;
    scale_ns = big_endian(bytes, static_cast<int>(count));
  }
  std::optional<Element> duration = find_element(file, info->body, info->end, EBML_DURATION);
  if (!duration) return std::nullopt;
  unsigned char bytes[8];
  const auto count = static_cast<std::size_t>(duration->end - duration->body);
  if ((count != 4 && count != 8) || !read_at(file, duration->body, bytes, count))
    return std::nullopt;
  double units = 0;
  if (count == 4) {
    const auto bits = static_cast<std::uint32_t>(big_endian(bytes, 4));
    float value = 0;
    std::memcpy(&value, &bits, 4);
    units = value;
  } else {
    const std::uint64_t bits = big_endian(bytes, 8);
    std::memcpy(&units, &bits, 8);
  }
  if (!(units > 0)) return std::nullopt;
  return units * static_cast<double>(scale_ns) / 1e9;
}

std::optional<Mp4Length> mp4_length(const std::string& path) {
  std::ifstream file(platform::stream_path(path), std::ios::binary);
  const platform::FileInfo found = platform::file_info(path);
  if (!file || found.kind != platform::FileKind::file) return std::nullopt;
  const std::uint64_t size = found.size;
  std::optional<Box> moov = find_box(file, 0, size, "moov");
  if (!moov) return std::nullopt;
  std::optional<Box> mvhd = find_box(file, moov->body, moov->end, "mvhd");
  if (!mvhd) return std::nullopt;
  unsigned char body[32];
  if (!read_at(file, mvhd->body, body, 1)) return std::nullopt;
  // Version 0: 32-bit times and length; version 1: 64-bit ones. The flags follow the version.
  const bool wide = body[0] == 1;
  const std::size_t count = wide ? 32 : 20;
  if (mvhd->body + count > mvhd->end || !read_at(file, mvhd->body, body, count))
    return std::nullopt;
  Mp4Length length;
  length.per_second = static_cast<std::uint32_t>(big_endian(body + (wide ? 20 : 12), 4));
  length.units = big_endian(body + (wide ? 24 : 16), wide ? 8 : 4);
  if (length.per_second == 0) return std::nullopt;
  return length;
}

namespace {

bool is_type(const Box& box, const char* type) {
  return std::equal(box.type.begin(), box.type.end(), type);
}

// Whether the track `trak` is a picture track holding at least one frame.
bool has_pictures(std::ifstream& file, const Box& trak) {
  std::optional<Box> mdia = find_box(file, trak.body, trak.end, "mdia");
  if (!mdia) return false;
  std::optional<Box> hdlr = find_box(file, mdia->body, mdia->end, "hdlr");
  unsigned char handler[12];
  if (!hdlr || hdlr->body + 12 > hdlr->end || !read_at(file, hdlr->body, handler, 12) ||
      std::memcmp(handler + 8, "vide", 4) != 0)
    return false;
  std::optional<Box> minf = find_box(file, mdia->body, mdia->end, "minf");
  std::optional<Box> stbl = minf ? find_box(file, minf->body, minf->end, "stbl") : std::nullopt;
  std::optional<Box> stsz = stbl ? find_box(file, stbl->body, stbl->end, "stsz") : std::nullopt;
  // Version and flags, one size for all samples (or 0), then the number of samples.
  unsigned char sizes[12];
  return stsz && stsz->body + 12 <= stsz->end && read_at(file, stsz->body, sizes, 12) &&
         big_endian(sizes + 8, 4) > 0;
}

}  // namespace

bool is_whole_video(const std::string& path) {
  std::ifstream file(platform::stream_path(path), std::ios::binary);
  const platform::FileInfo found = platform::file_info(path);
  if (!file || found.kind != platform::FileKind::file || found.size == 0) return false;
  std::optional<Box> moov;
  bool samples = false;
  for (std::uint64_t at = 0; at < found.size;) {
    unsigned char head[4];
    // A box "to the end of the file" (size 0) is what an unfinished writer leaves, and zeros
    // are what a power loss leaves where the data never came.
    if (!read_at(file, at, head, 4) || big_endian(head, 4) == 0) return false;
    std::optional<Box> box = box_at(file, at, found.size);
    if (!box) return false;
    if (is_type(*box, "moov")) moov = box;
    if (is_type(*box, "mdat")) samples = true;
    at = box->end;
  }
  if (!moov || !samples) return false;
  for (std::uint64_t at = moov->body; at < moov->end;) {
    std::optional<Box> box = box_at(file, at, moov->end);
    if (!box) return false;
    if (is_type(*box, "trak") && has_pictures(file, *box)) return true;
    at = box->end;
  }
  return false;
}

std::optional<std::int64_t> adts_frames(const std::string& path) {
  // Only the headers are looked at, through large reads: a long recording's sound is tens of
  // megabytes, counted right after the stop.
  ByteReader file(path);
  if (!file.ok()) return std::nullopt;
  std::int64_t frames = 0;
  for (std::uint64_t at = 0; at < file.size(); ++frames) {
    // Each frame's header: the sync word 0xFFF, then its whole length in 13 bits.
    unsigned char h[7];
    if (!file.read(at, h, sizeof h) || h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) return std::nullopt;
    const std::uint64_t length = (static_cast<std::uint64_t>(h[3] & 0x03) << 11) |
                                 (static_cast<std::uint64_t>(h[4]) << 3) | (h[5] >> 5);
    if (length < 7 || at + length > file.size()) return std::nullopt;
    at += length;
  }
  return frames;
}

void append_file(const std::string& from, const std::string& to) {
  std::ifstream in(platform::stream_path(from), std::ios::binary);
  std::ofstream out(platform::stream_path(to), std::ios::binary | std::ios::app);
  // Inserting an empty stream would count as a failure.
  if (in && out && in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
  // The last bytes reach the disk only here: a full disk may first show now.
  if (out.is_open()) out.close();
  if (!in || !out)
    throw UserError(write_failure(std::error_code(errno ? errno : EIO, std::generic_category())));
}

}  // namespace ravik_core
