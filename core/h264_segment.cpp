/*
 * Finds the H.264 frames of a Matroska segment that may still be growing, noting each frame's
 * place, size, time and key flag rather than copying its bytes. A scanner keeps the next unread
 * position and the scan so far, and lends the scan to a short-lived reader on each call. The
 * reader walks the top-level elements: the time scale and the track are stored first, then each
 * cluster's blocks are checked against them and their NAL units walked. An element not yet whole
 * ends the pass quietly while the capture runs, but throws Unjoinable once the file is complete.
 */
#include "core/h264_segment.h"

#include <cstring>
#include <optional>

#include "core/byte_reader.h"
#include "core/h264_config.h"

namespace ravik_core {
namespace {

// These ids keep their length marker bits, the form number() gives when asked for an id.
constexpr std::uint64_t SEGMENT = 0x18538067;
constexpr std::uint64_t INFO = 0x1549A966;
constexpr std::uint64_t TIMESTAMP_SCALE = 0x2AD7B1;
constexpr std::uint64_t TRACKS = 0x1654AE6B;
constexpr std::uint64_t TRACK_ENTRY = 0xAE;
constexpr std::uint64_t TRACK_NUMBER = 0xD7;
constexpr std::uint64_t CODEC_ID = 0x86;
constexpr std::uint64_t CODEC_PRIVATE = 0x63A2;
constexpr std::uint64_t CONTENT_ENCODINGS = 0x6D80;
constexpr std::uint64_t VIDEO = 0xE0;
constexpr std::uint64_t PIXEL_WIDTH = 0xB0;
constexpr std::uint64_t PIXEL_HEIGHT = 0xBA;
constexpr std::uint64_t CLUSTER = 0x1F43B675;
constexpr std::uint64_t CLUSTER_TIMESTAMP = 0xE7;
constexpr std::uint64_t SIMPLE_BLOCK = 0xA3;
constexpr std::uint64_t BLOCK_GROUP = 0xA0;
constexpr std::uint64_t BLOCK = 0xA1;
constexpr std::uint64_t REFERENCE_BLOCK = 0xFB;

constexpr int NAL_SLICE = 1;
constexpr int NAL_IDR = 5;
constexpr int NAL_SPS = 7;
constexpr int NAL_PPS = 8;
constexpr int NAL_LENGTH_BYTES = 4;

// Positions in the file: `body` is the first byte after the element's header, `end` the one past
// its last byte.
struct Element {
  std::uint64_t id = 0;
  std::uint64_t body = 0;
  std::uint64_t end = 0;
};

std::uint64_t big_endian(const unsigned char* bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

// The reading keeps its place between calls: each call opens the file anew (the capture may
// still be writing it) and takes every top-level element written in full since the last one.
class SegmentScanner::Reader {
 public:
  explicit Reader(const std::string& path) : file_(path) {}
  bool ok() const { return file_.ok(); }

  // Reads on from `at`, the next top-level element of the segment (or 0 before the segment's
  // own header has been seen), into `scan`; gives where it stopped.
  std::uint64_t read_on(std::uint64_t at, bool complete, Scan& scan) {
    scan_ = &scan;
    // Elements ahead of the segment are stepped over. Giving back 0 makes the next call start from
    // the file's beginning, which loses nothing, as nothing has been stored by then.
    for (; !scan.segment_at && at < file_.size();) {
      std::optional<Element> element = whole_element_at(at, file_.size(), complete, true);
      if (!element) return 0;
      if (element->id == SEGMENT) {
        scan.segment_at = at;
        // Goes into the segment rather than past it, so that the loop below meets its children one
        // by one.
        at = element->body;
        break;
      }
      at = element->end;
    }
    if (!scan.segment_at) {
      if (complete) throw Unjoinable("no Matroska segment");
      return 0;
    }
    // Worked out anew on each call, because the file grows and the segment's size may be filled in
    // between two calls.
    const std::uint64_t end = segment_end(*scan.segment_at, complete);
    // `at` moves past an element only after it was read, so one still being written is met again
    // at the same place by the next call and no cluster is taken twice. Broken contents inside a
    // whole element throw even while the capture is running.
    while (at < end) {
      std::optional<Element> element = whole_element_at(at, end, complete, false);
      if (!element) break;
      if (element->id == INFO) read_info(*element);
      if (element->id == TRACKS) read_tracks(*element);
      if (element->id == CLUSTER) read_cluster(*element);
      at = element->end;
    }
    if (complete && scan.picture.frames.empty()) throw Unjoinable("the segment holds no frame");
    return at;
  }

 private:
  // Where the segment ends: its size once the capture has written it, the file's end before.
  std::uint64_t segment_end(std::uint64_t segment_at, bool complete) {
    int id_length = 0;
    int size_length = 0;
    bool unknown = false;
    number(segment_at, true, id_length, unknown);
    const std::uint64_t size = number(segment_at + id_length, false, size_length, unknown);
    // The marker for an unknown size stands until the real size is written, so whatever the file
    // holds now counts as the segment.
    if (unknown) return file_.size();
    const std::uint64_t end = segment_at + id_length + size_length + size;
    if (end <= file_.size()) return end;
    if (complete) throw Unjoinable("a Matroska segment runs past the file's end");
    return file_.size();
  }

  // The element at `at` when the file holds all of it; nothing when the capture has not
  // written all of it yet (refused when the file is complete).
  std::optional<Element> whole_element_at(std::uint64_t at, std::uint64_t limit, bool complete,
                                          bool unknown_allowed) {
    if (complete) return element_at(at, limit, unknown_allowed);
    try {
      // Measured against the file's end, then against `limit`. A cluster whose size is still
      // marked unknown throws here and is caught, so it waits for a later call instead of being
      // read in part.
      Element element = element_at(at, file_.size(), unknown_allowed);
      if (element.end <= limit) return element;
    } catch (const Unjoinable&) {
      // Its header is not all there yet, or its size is not written yet.
    }
    return std::nullopt;
  }

  // An EBML number: its value (without the length marker unless `as_id`) and its length.
  std::uint64_t number(std::uint64_t at, bool as_id, int& length, bool& unknown) {
    unsigned char bytes[8];
    // A first byte of 0 has no marker bit within eight bytes, so it must be refused before the
    // loop below, which looks for that bit.
    if (!file_.read(at, bytes, 1) || bytes[0] == 0) throw Unjoinable("a broken Matroska element");
    length = 1;
    while (!(bytes[0] & (0x80 >> (length - 1)))) ++length;
    if (length > 1 && !file_.read(at + 1, bytes + 1, static_cast<std::size_t>(length - 1)))
      throw Unjoinable("a broken Matroska element");
    std::uint64_t value = big_endian(bytes, static_cast<std::size_t>(length));
    // The marker is the highest bit of the number's 7 * length + 1 low bits. For 40 02 the length
    // is 2 and the marker 0x4000, which leaves the value 2. A size with all its value bits set,
    // such as FF, means unknown.
    const std::uint64_t marker = std::uint64_t{1} << (7 * length);
    unknown = !as_id && value == marker * 2 - 1;
    return as_id ? value : value - marker;
  }

  // The element at `at`; one of unknown size reaches to `limit` where that is allowed.
  Element element_at(std::uint64_t at, std::uint64_t limit, bool unknown_allowed) {
    int id_length = 0;
    int size_length = 0;
    bool unknown = false;
    Element element;
    element.id = number(at, true, id_length, unknown);
    const std::uint64_t size = number(at + id_length, false, size_length, unknown);
    element.body = at + id_length + size_length;
    if (unknown && !(unknown_allowed || element.id == SEGMENT))
      throw Unjoinable("a Matroska element of unknown size");
    element.end = unknown ? limit : element.body + size;
    // Holding each child within its parent is what lets children() end exactly at the parent's
    // end.
    if (element.end > limit || element.end < element.body)
      throw Unjoinable("a Matroska element runs past its parent");
    return element;
  }

  // Numbers are stored in as few bytes as they need, up to eight: 07 80 gives 1920.
  std::uint64_t unsigned_value(const Element& element) {
    unsigned char bytes[8];
    const std::uint64_t count = element.end - element.body;
    if (count > 8 || !file_.read(element.body, bytes, static_cast<std::size_t>(count)))
      throw Unjoinable("a broken Matroska number");
    return big_endian(bytes, static_cast<std::size_t>(count));
  }

  std::string bytes_of(const Element& element) {
    std::string bytes(static_cast<std::size_t>(element.end - element.body), '\0');
    if (!file_.read(element.body, bytes.data(), bytes.size()))
      throw Unjoinable("a broken Matroska element");
    return bytes;
  }

  // Every header takes at least two bytes, so the walk moves on even past empty children. A child
  // of unknown size is refused, as nothing would tell where the next one begins.
  template <typename Each>
  void children(const Element& parent, Each each) {
    for (std::uint64_t at = parent.body; at < parent.end;) {
      Element child = element_at(at, parent.end, false);
      each(child);
      at = child.end;
    }
  }

  void read_info(const Element& info) {
    children(info, [&](const Element& e) {
      if (e.id == TIMESTAMP_SCALE) scan_->picture.unit_ns = unsigned_value(e);
      // With a scale of 0 every time would come to the same moment. Without a scale element, the
      // value already in `unit_ns` stays.
      if (scan_->picture.unit_ns == 0) throw Unjoinable("a time scale of 0");
    });
  }

  // Exactly one track is accepted, since the scan has room for one track number and one
  // configuration.
  void read_tracks(const Element& tracks) {
    int count = 0;
    children(tracks, [&](const Element& e) {
      if (e.id != TRACK_ENTRY) return;
      if (++count > 1) throw Unjoinable("the segment holds more than one track");
      read_track(e);
    });
    if (count == 0) throw Unjoinable("the segment holds no track");
  }

  // The entry's children may come in any order, so the codec, configuration and size are checked
  // only after all of them were read.
  void read_track(const Element& entry) {
    std::string codec;
    children(entry, [&](const Element& e) {
      if (e.id == TRACK_NUMBER) scan_->track = unsigned_value(e);
      if (e.id == CODEC_ID) codec = bytes_of(e);
      if (e.id == CODEC_PRIVATE) scan_->picture.config = bytes_of(e);
      if (e.id == CONTENT_ENCODINGS) throw Unjoinable("the segment's blocks are encoded");
      if (e.id == VIDEO) {
        children(e, [&](const Element& v) {
          if (v.id == PIXEL_WIDTH) scan_->picture.width = static_cast<int>(unsigned_value(v));
          if (v.id == PIXEL_HEIGHT) scan_->picture.height = static_cast<int>(unsigned_value(v));
        });
      }
    });
    // Comparing through c_str() stops at the first zero byte, so a codec name padded with zeros
    // still matches.
    if (codec.c_str() != std::string("V_MPEG4/ISO/AVC")) throw Unjoinable("not H.264: " + codec);
    read_config();
    if (scan_->picture.width <= 0 || scan_->picture.height <= 0)
      throw Unjoinable("the picture has no size");
  }

  // The configuration record's parameter sets, and that its NAL units carry 4-byte lengths.
  void read_config() {
    const std::optional<AvcRecord> record = read_avc_record(scan_->picture.config);
    if (!record) throw Unjoinable("a broken AVC configuration record");
    if (record->nal_length_bytes() != NAL_LENGTH_BYTES)
      throw Unjoinable("NAL lengths not of 4 bytes");
    for (const std::vector<std::string>* sets : {&record->sps, &record->pps}) {
      for (const std::string& set : *sets) {
        // Each set gets the same 4-byte length as the frames' own NAL units, so that it can stand
        // among them. The record stores sizes in 16 bits, so the upper two bytes are 0: a set of
        // 300 bytes gets 00 00 01 2C.
        const unsigned char prefix[NAL_LENGTH_BYTES] = {0, 0,
                                                        static_cast<unsigned char>(set.size() >> 8),
                                                        static_cast<unsigned char>(set.size())};
        scan_->picture.sets.append(reinterpret_cast<const char*>(prefix), NAL_LENGTH_BYTES);
        scan_->picture.sets += set;
      }
    }
  }

  // Block times count from the cluster's own time, so that element must come before the first
  // block. The track must have been read by then too, for the blocks' track number to be compared.
  void read_cluster(const Element& cluster) {
    if (scan_->picture.config.empty()) throw Unjoinable("a cluster before the segment's tracks");
    std::optional<std::uint64_t> base;
    children(cluster, [&](const Element& e) {
      if (e.id == CLUSTER_TIMESTAMP) base = unsigned_value(e);
      if (e.id != SIMPLE_BLOCK && e.id != BLOCK_GROUP) return;
      if (!base) throw Unjoinable("a block before its cluster's time");
      if (e.id == SIMPLE_BLOCK) {
        read_block(e, *base, std::nullopt);
        return;
      }
      std::optional<Element> block;
      bool referenced = false;
      // The block and its references may come in either order, so the block is read only after the
      // whole group was seen. A block that refers to no other is a key frame.
      children(e, [&](const Element& g) {
        if (g.id == BLOCK) block = g;
        if (g.id == REFERENCE_BLOCK) referenced = true;
      });
      if (!block) throw Unjoinable("a block group without its block");
      read_block(*block, *base, !referenced);
    });
  }

  // One block: its header, then its NAL units. `key` is known for a block of a group; a
  // simple block carries it in its flags.
  void read_block(const Element& block, std::uint64_t base, std::optional<bool> key) {
    int length = 0;
    bool unknown = false;
    if (number(block.body, false, length, unknown) != scan_->track)
      throw Unjoinable("a block of another track");
    unsigned char head[3];
    if (!file_.read(block.body + length, head, 3)) throw Unjoinable("a broken block");
    // The block's time is a signed 16-bit distance from the cluster's: with a base of 5000, the
    // bytes FF FE mean -2 and give 4998.
    const auto relative = static_cast<std::int16_t>((head[0] << 8) | head[1]);
    // These two flag bits tell that several frames share the block, whereas the code below takes
    // the rest of the block as one frame.
    if (head[2] & 0x06) throw Unjoinable("laced blocks");
    Sample frame;
    frame.at = block.body + length + 3;
    // The difference is unsigned, so a block shorter than its own header wraps to a huge number
    // and is refused here as well.
    if (block.end - frame.at > UINT32_MAX) throw Unjoinable("a frame too large");
    frame.size = static_cast<std::uint32_t>(block.end - frame.at);
    frame.time = static_cast<std::int64_t>(base) + relative;
    frame.key = key.value_or((head[2] & 0x80) != 0);
    // Times must rise strictly, across clusters and across calls too, since the scan keeps the
    // earlier frames. An equal time is refused like an earlier one.
    if (!scan_->picture.frames.empty() && frame.time <= scan_->picture.frames.back().time)
      throw Unjoinable("frame times that do not rise (B-frames)");
    frame.sets_at = sets_place(frame);
    scan_->picture.frames.push_back(frame);
  }

  // Walks the frame's NAL units; where the parameter sets go in, if at all.
  std::uint32_t sets_place(const Sample& frame) {
    std::uint32_t place = NO_SETS;
    for (std::uint64_t at = frame.at; at < frame.at + frame.size;) {
      unsigned char head[NAL_LENGTH_BYTES + 1];
      // Reads the length and the unit's first byte together, as the low five bits of that byte
      // give its type.
      if (!file_.read(at, head, sizeof head)) throw Unjoinable("a broken NAL unit");
      const std::uint64_t length = big_endian(head, NAL_LENGTH_BYTES);
      const int type = head[NAL_LENGTH_BYTES] & 0x1F;
      if (length == 0 || at + NAL_LENGTH_BYTES + length > frame.at + frame.size)
        throw Unjoinable("a NAL unit runs past its frame");
      // The sets come from the configuration record alone, so a frame that brings its own is
      // refused.
      if (type == NAL_SPS || type == NAL_PPS) throw Unjoinable("parameter sets inside the picture");
      // `new_idr` is cleared by the first IDR unit and set again by an ordinary slice. An IDR
      // picture cut into several slices thus gets the sets once, and so does a run of IDR pictures
      // with no ordinary slice between them. The flag lives in the scan, so it carries over from
      // frame to frame and from call to call.
      if (type == NAL_IDR && scan_->new_idr) {
        place = static_cast<std::uint32_t>(at - frame.at);
        scan_->new_idr = false;
      }
      if (type == NAL_SLICE) scan_->new_idr = true;
      at += NAL_LENGTH_BYTES + length;
    }
    return place;
  }

  ByteReader file_;
  Scan* scan_ = nullptr;
};

SegmentScanner::SegmentScanner(std::string path) : path_(std::move(path)) {}

// A file that cannot be opened yet is no error while the capture runs; the next call tries again
// from the same place.
void SegmentScanner::read_on(bool complete) {
  Reader reader(path_);
  if (!reader.ok()) {
    if (complete) throw Unjoinable("the segment cannot be read");
    return;
  }
  next_ = reader.read_on(next_, complete, scan_);
}

// Reads a finished segment in one pass; the picture is taken only after every check for a complete
// file has passed.
SegmentPicture read_segment_picture(const std::string& path) {
  SegmentScanner scanner(path);
  scanner.read_on(true);
  return scanner.take();
}

}  // namespace ravik_core
