/*
 * Lays the file out in three stretches: the file type box, a free box as the kept room, and the
 * samples' box, whose header holds size 0 until finish() sets it. data_size_ gives both that size
 * and the place just after the samples, so append() raises it only after a write that succeeded.
 * Appending relies on the write position standing at the file's end; only finish() moves it back,
 * and it then closes the file.
 */
#include "core/growing_mp4.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "core/mp4_writer.h"
#include "platform/files.h"
#include "platform/utf8_path.h"

namespace ravik_core {
namespace {

constexpr std::uint64_t BOX_HEADER = 8;
// The samples' box always has the header that takes a 64-bit size.
const std::size_t MDAT_HEADER = mdat_header(0, true).size();

// `size` counts the header too, so it must be at least 8 and fit the four big-endian bytes written
// first: 258 becomes 00 00 01 02.
std::string free_box(std::uint64_t size) {
  std::string box(static_cast<std::size_t>(size), '\0');
  for (std::size_t i = 0; i < 4; ++i) box[i] = static_cast<char>((size >> (24 - 8 * i)) & 0xFF);
  box.replace(4, 4, "free");
  return box;
}

}  // namespace

GrowingMp4::GrowingMp4(std::string path, std::uint64_t room)
    : path_(std::move(path)), room_(std::max(BOX_HEADER, room)) {
  file_.open(platform::stream_path(path_), std::ios::binary | std::ios::trunc);
  check("the growing video cannot be made");
  const std::string head = file_type_box() + free_box(room_) + mdat_header(0, true);
  file_.write(head.data(), static_cast<std::streamsize>(head.size()));
  if (file_) return;
  // No destructor runs for a constructor that throws, so the half-made file is deleted here.
  discard();
  throw std::runtime_error("the growing video cannot be written");
}

GrowingMp4::GrowingMp4(std::string path, std::uint64_t room, std::uint64_t kept)
    : path_(std::move(path)), room_(std::max(BOX_HEADER, room)), data_size_(kept) {
  std::error_code error;
  // Resizing would also lengthen a shorter file with zeros, so `kept` must not exceed the samples
  // it holds.
  std::filesystem::resize_file(platform::to_path(path_), data_at() + kept, error);
  if (error) throw std::runtime_error("the growing video cannot be written");
  // Opening for output alone would empty the file; adding `in` keeps its samples.
  file_.open(platform::stream_path(path_), std::ios::binary | std::ios::in | std::ios::out);
  check("the growing video cannot be written");
  file_.seekp(0, std::ios::end);
  check("the growing video cannot be written");
}

GrowingMp4::~GrowingMp4() = default;

void GrowingMp4::flush() {
  file_.flush();
  check("the growing video cannot be written");
}

std::uint64_t GrowingMp4::data_at(std::uint64_t room) {
  return file_type_box().size() + std::max(BOX_HEADER, room) + MDAT_HEADER;
}

void GrowingMp4::check(const char* what) const {
  if (!file_) throw std::runtime_error(what);
}

void GrowingMp4::append(const char* data, std::size_t size) {
  file_.write(data, static_cast<std::streamsize>(size));
  check("the growing video cannot be written");
  data_size_ += size;
}

void GrowingMp4::write_at(std::uint64_t at, const std::string& bytes) {
  file_.seekp(static_cast<std::streamoff>(at));
  file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// With a room of 1000, a movie of 1000 or of up to 992 bytes goes in; one of 995 would leave 5
// bytes, too few for a free box, and goes after the samples.
GrowingMp4::Layout GrowingMp4::finish(const std::string& movie) {
  // The rest of the room must hold a free box's header, unless nothing is left.
  const bool fits = movie.size() == room_ || movie.size() + BOX_HEADER <= room_;
  const std::uint64_t room_at = file_type_box().size();
  if (fits) {
    std::string head = movie;
    if (movie.size() < room_) head += free_box(room_ - movie.size()).substr(0, BOX_HEADER);
    write_at(room_at, head);
  } else {
    write_at(data_at() + data_size_, movie);
  }
  write_at(data_at() - MDAT_HEADER, mdat_header(data_size_, true));
  file_.close();
  // One check covers every write above, since a failed stream stays failed and close() reports
  // what it could not flush.
  check("the growing video cannot be written");
  return fits ? Layout::movie_first : Layout::movie_last;
}

void GrowingMp4::discard() {
  file_.close();
  platform::delete_file(path_);
}

}  // namespace ravik_core
