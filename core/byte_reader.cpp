/*
 * Serves reads at given offsets from one block in memory, replaced by a block starting at the
 * wanted byte when that byte lies outside it.
 */
#include "core/byte_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace ravik_core {
namespace {

constexpr std::size_t BLOCK_BYTES = 1 << 20;

}  // namespace

ByteReader::ByteReader(const std::string& path)
    : file_(platform::stream_path(path), std::ios::binary) {
  const platform::FileInfo info = platform::file_info(path);
  ok_ = file_.good() && info.kind == platform::FileKind::file;
  size_ = info.size;
}

bool ByteReader::fill(std::uint64_t at) {
  const std::uint64_t count = std::min<std::uint64_t>(BLOCK_BYTES, size_ - at);
  block_.resize(static_cast<std::size_t>(count));
  // After a short read the stream's fail bit stays set, and seekg would not move.
  file_.clear();
  file_.seekg(static_cast<std::streamoff>(at));
  file_.read(block_.data(), static_cast<std::streamsize>(count));
  block_at_ = at;
  if (static_cast<std::uint64_t>(file_.gcount()) == count) return true;
  // An empty block covers no offset, so the next read fetches again.
  block_.clear();
  return false;
}

bool ByteReader::read(std::uint64_t at, void* into, std::size_t count) {
  // Subtracting cannot wrap once at <= size_; at + count could.
  if (!ok_ || at > size_ || count > size_ - at) return false;
  auto* out = static_cast<char*>(into);
  while (count > 0) {
    // With a full block at 0, 10 bytes from 1048570 take 6 from it, then 4 from one fetched at
    // 1048576.
    if (at < block_at_ || at >= block_at_ + block_.size()) {
      if (!fill(at)) return false;
    }
    const auto from = static_cast<std::size_t>(at - block_at_);
    const std::size_t piece = std::min(count, block_.size() - from);
    std::memcpy(out, block_.data() + from, piece);
    out += piece;
    at += piece;
    count -= piece;
  }
  return true;
}

}  // namespace ravik_core
