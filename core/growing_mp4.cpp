#include "core/growing_mp4.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/mp4_writer.h"
#include "platform/files.h"
#include "platform/utf8_path.h"

namespace ravik_core {
namespace {

constexpr std::size_t COPY_BLOCK = 1 << 20;
constexpr std::uint64_t ROOM_STEP = 4096;  // room is kept in whole steps of this
constexpr std::uint64_t BOX_HEADER = 8;
// The samples' box always has the header that takes a 64-bit size.
const std::size_t MDAT_HEADER = mdat_header(0, true).size();

std::string free_box(std::uint64_t size) {
  std::string box(static_cast<std::size_t>(size), '\0');
  for (std::size_t i = 0; i < 4; ++i) box[i] = static_cast<char>((size >> (24 - 8 * i)) & 0xFF);
  box.replace(4, 4, "free");
  return box;
}

}  // namespace

GrowingMp4::GrowingMp4(std::string folder, std::string stem, std::uint64_t room)
    : folder_(std::move(folder)), stem_(std::move(stem)) {
  begin(room);
}

GrowingMp4::~GrowingMp4() = default;

std::string GrowingMp4::next_path() {
  return platform::path_in(folder_, stem_ + std::to_string(++copies_) + ".mp4");
}

std::uint64_t GrowingMp4::data_at() const {
  return file_type_box().size() + room_ + MDAT_HEADER;
}

void GrowingMp4::check(const char* what) const {
  if (!file_) throw std::runtime_error(what);
}

void GrowingMp4::begin(std::uint64_t room) {
  room = std::max<std::uint64_t>(BOX_HEADER, (room + ROOM_STEP - 1) / ROOM_STEP * ROOM_STEP);
  path_ = next_path();
  file_.open(platform::stream_path(path_), std::ios::binary | std::ios::trunc);
  check("the growing video cannot be made");
  room_ = room;
  const std::string head = file_type_box() + free_box(room_) + mdat_header(0, true);
  file_.write(head.data(), static_cast<std::streamsize>(head.size()));
  check("the growing video cannot be written");
}

void GrowingMp4::append(const char* data, std::size_t size) {
  file_.write(data, static_cast<std::streamsize>(size));
  check("the growing video cannot be written");
  data_size_ += size;
}

void GrowingMp4::make_room(std::uint64_t bytes) {
  if (bytes <= room_) return;
  file_.close();
  check("the growing video cannot be written");
  const std::string old_path = path_;
  const std::uint64_t old_at = data_at();
  const std::uint64_t size = data_size_;
  begin(bytes + bytes / 2);
  std::ifstream old(platform::stream_path(old_path), std::ios::binary);
  old.seekg(static_cast<std::streamoff>(old_at));
  std::vector<char> block(COPY_BLOCK);
  for (std::uint64_t left = size; left > 0;) {
    const auto piece = static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size()));
    if (!old.read(block.data(), piece))
      throw std::runtime_error("the growing video cannot be read");
    file_.write(block.data(), piece);
    check("the growing video cannot be written");
    left -= static_cast<std::uint64_t>(piece);
  }
  old.close();
  platform::delete_file(old_path);  // a leftover copy goes with the temporary folder
}

bool GrowingMp4::finish(const std::string& movie) {
  // The rest of the room must hold a free box's header, unless nothing is left.
  const bool fits = movie.size() == room_ || movie.size() + BOX_HEADER <= room_;
  if (fits) {
    file_.seekp(static_cast<std::streamoff>(file_type_box().size()));
    file_.write(movie.data(), static_cast<std::streamsize>(movie.size()));
    if (movie.size() < room_) {
      const std::string rest = free_box(room_ - movie.size()).substr(0, BOX_HEADER);
      file_.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    }
    const std::string mdat = mdat_header(data_size_, true);
    file_.seekp(static_cast<std::streamoff>(data_at() - MDAT_HEADER));
    file_.write(mdat.data(), static_cast<std::streamsize>(mdat.size()));
  }
  file_.close();
  check("the growing video cannot be written");
  return fits;
}

}  // namespace ravik_core
