#include "core/h264_config.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ravik_core {
namespace {

constexpr unsigned SPS_TYPE = 7;
constexpr std::size_t PROFILE_AND_FLAGS_BITS = 16;
constexpr std::size_t LEVEL_BITS = 8;
constexpr std::size_t LEVEL_BYTE = 3;  // of the configuration record

// The profiles whose sequence parameter sets carry chroma format, bit depths and scaling lists.
bool high_profile(unsigned profile) {
  for (unsigned p : {100u, 110u, 122u, 244u, 44u, 83u, 86u, 118u, 128u, 138u, 139u, 134u, 135u})
    if (profile == p) return true;
  return false;
}

// A NAL unit's payload with the emulation prevention bytes (00 00 03) taken out.
std::string payload_of(const std::string& nal) {
  std::string out;
  int zeros = 0;
  for (std::size_t i = 1; i < nal.size(); ++i) {
    const auto byte = static_cast<unsigned char>(nal[i]);
    if (zeros >= 2 && byte == 3) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

// Reads a payload bit by bit; reading past its end makes it bad for good.
class Bits {
 public:
  explicit Bits(const std::string& data) : data_(data) {}
  bool bad() const { return bad_; }
  std::size_t at() const { return at_; }
  bool bit(std::size_t i) const {
    return (static_cast<unsigned char>(data_[i / 8]) >> (7 - i % 8)) & 1u;
  }
  std::uint32_t u(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (at_ >= data_.size() * 8) {
        bad_ = true;
        return 0;
      }
      value = (value << 1) | (bit(at_++) ? 1u : 0u);
    }
    return value;
  }
  std::uint32_t ue() {
    int zeros = 0;
    while (!bad_ && u(1) == 0) {
      if (++zeros > 31) bad_ = true;
    }
    if (bad_) return 0;
    return (1u << zeros) - 1 + u(zeros);
  }
  void se() { ue(); }  // only skipped here
  void skip(std::size_t count) {
    at_ += count;
    if (at_ > data_.size() * 8) bad_ = true;
  }

 private:
  const std::string& data_;
  std::size_t at_ = 0;
  bool bad_ = false;
};

void skip_scaling_list(Bits& bits, int size) {
  int last = 8;
  int next = 8;
  for (int j = 0; j < size && !bits.bad(); ++j) {
    if (next != 0) {
      // delta_scale, signed: ue k maps to (k+1)/2 or -k/2.
      const std::uint32_t k = bits.ue();
      const int delta = k % 2 ? static_cast<int>((k + 1) / 2) : -static_cast<int>(k / 2);
      next = (last + delta + 256) % 256;
    }
    last = next == 0 ? last : next;
  }
}

// Where the VUI begins in a sequence parameter set's payload (its presence flag): everything
// before it but the level is what decoding the frames depends on. Nothing when the payload
// cannot be read so far.
std::optional<std::size_t> vui_at(const std::string& sps) {
  Bits bits(sps);
  const std::uint32_t profile = bits.u(8);
  bits.skip(16);  // constraint flags, level
  bits.ue();      // seq_parameter_set_id
  if (high_profile(profile)) {
    const std::uint32_t chroma = bits.ue();
    if (chroma == 3) bits.skip(1);
    bits.ue();
    bits.ue();
    bits.skip(1);
    if (bits.u(1)) {
      for (int i = 0; i < (chroma != 3 ? 8 : 12) && !bits.bad(); ++i)
        if (bits.u(1)) skip_scaling_list(bits, i < 6 ? 16 : 64);
    }
  }
  bits.ue();  // log2_max_frame_num_minus4
  const std::uint32_t order = bits.ue();
  if (order == 0) {
    bits.ue();
  } else if (order == 1) {
    bits.skip(1);
    bits.se();
    bits.se();
    const std::uint32_t cycle = bits.ue();
    for (std::uint32_t i = 0; i < cycle && !bits.bad(); ++i) bits.se();
  }
  bits.ue();  // max_num_ref_frames
  bits.skip(1);
  bits.ue();  // width and height in macroblocks
  bits.ue();
  if (!bits.u(1)) bits.skip(1);  // frame_mbs_only_flag, else mb_adaptive_frame_field_flag
  bits.skip(1);
  if (bits.u(1)) {  // cropping
    for (int i = 0; i < 4; ++i) bits.ue();
  }
  if (bits.bad() || bits.at() >= sps.size() * 8) return std::nullopt;
  return bits.at();
}

bool bits_equal(const Bits& a, const Bits& b, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (a.bit(i) != b.bit(i)) return false;
  return true;
}

// Two sequence parameter sets that differ at most in their level and their VUI.
bool sps_alike(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty() || a[0] != b[0] || (static_cast<unsigned>(a[0]) & 0x1Fu) != SPS_TYPE)
    return false;
  const std::string pa = payload_of(a);
  const std::string pb = payload_of(b);
  const std::optional<std::size_t> va = vui_at(pa);
  const std::optional<std::size_t> vb = vui_at(pb);
  if (!va || !vb || *va != *vb) return false;
  const Bits ba(pa);
  const Bits bb(pb);
  return bits_equal(ba, bb, 0, PROFILE_AND_FLAGS_BITS) &&
         bits_equal(ba, bb, PROFILE_AND_FLAGS_BITS + LEVEL_BITS, *va);
}

}  // namespace

std::optional<AvcRecord> read_avc_record(const std::string& record) {
  constexpr std::size_t HEAD = 5;
  if (record.size() < HEAD + 1 || record[0] != 1) return std::nullopt;
  AvcRecord r{record.substr(0, HEAD), {}, {}, {}};
  std::size_t at = HEAD;
  for (std::vector<std::string>* sets : {&r.sps, &r.pps}) {
    if (at >= record.size()) return std::nullopt;
    // The count of sequence parameter sets shares its byte with reserved bits.
    const unsigned mask = sets == &r.sps ? 0x1Fu : 0xFFu;
    const unsigned count = static_cast<unsigned char>(record[at++]) & mask;
    for (unsigned i = 0; i < count; ++i) {
      if (at + 2 > record.size()) return std::nullopt;
      const std::size_t size =
          (static_cast<std::size_t>(static_cast<unsigned char>(record[at])) << 8) |
          static_cast<unsigned char>(record[at + 1]);
      at += 2;
      if (size == 0 || at + size > record.size()) return std::nullopt;
      sets->push_back(record.substr(at, size));
      at += size;
    }
  }
  r.rest = record.substr(at);
  return r;
}

bool decodes_alike(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::optional<AvcRecord> ra = read_avc_record(a);
  const std::optional<AvcRecord> rb = read_avc_record(b);
  if (!ra || !rb || ra->pps != rb->pps || ra->rest != rb->rest || ra->sps.size() != rb->sps.size())
    return false;
  // The head's level copies the first parameter set's.
  ra->head[LEVEL_BYTE] = rb->head[LEVEL_BYTE];
  if (ra->head != rb->head) return false;
  for (std::size_t i = 0; i < ra->sps.size(); ++i) {
    if (ra->sps[i] != rb->sps[i] && !sps_alike(ra->sps[i], rb->sps[i])) return false;
  }
  return true;
}

}  // namespace ravik_core
