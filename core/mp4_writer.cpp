/*
 * Turns finished tracks into an MP4 whose movie box stands ahead of the sample bytes. write_mp4
 * first lays the samples out in chunks, then builds the movie box in memory to learn its size,
 * since the chunk offsets inside it depend on that size, and builds it again with the real
 * offsets. After that the recorded sources are opened and their bytes copied in the same chunk
 * order. The layout, the size table and the copying must agree on the byte count of a sample,
 * which is why they rest on Track::size_of and put_sample. Failures come out as exceptions.
 */
#include "core/mp4_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "core/byte_reader.h"
#include "platform/files.h"

namespace ravik_core {
namespace {

constexpr std::uint32_t MOVIE_UNITS = 1000;  // the movie header's time scale, as ffmpeg's
// The largest value a 32-bit field holds; lengths, offsets and sizes above it switch to the 64-bit
// form of their box.
constexpr std::uint64_t LIMIT_32 = 0xFFFFFFFFu;
constexpr std::size_t WRITE_BLOCK = 1 << 20;

// Bytes of boxes, built in memory.
class Boxes {
 public:
  // Keeps the low eight bits and drops the rest, so the wider writers below cut a value that is
  // too big for their field. Callers choose the field's width beforehand.
  void u8(std::uint64_t v) { data_.push_back(static_cast<char>(v & 0xFF)); }
  void u16(std::uint64_t v) { wide(v, 2); }
  void u24(std::uint64_t v) { wide(v, 3); }
  void u32(std::uint64_t v) { wide(v, 4); }
  void u64(std::uint64_t v) { wide(v, 8); }
  void text(std::string_view t) { data_.append(t); }
  void zeros(std::size_t n) { data_.append(n, '\0'); }
  // A box whose size is filled in by close().
  std::size_t open(std::string_view type) {
    // A position is handed back rather than a pointer because data_ may move as it grows. Boxes
    // nest, so an inner box must be closed before the one around it, and nothing may be added to a
    // box after its close().
    const std::size_t at = data_.size();
    u32(0);
    text(type);
    return at;
  }
  std::size_t open_full(std::string_view type, int version, std::uint32_t flags) {
    const std::size_t at = open(type);
    u8(static_cast<std::uint64_t>(version));
    u24(flags);
    return at;
  }
  void close(std::size_t at) {
    // The size counts the box's own header: a full box closed right after opening gets 12, for 4
    // bytes of size, 4 of type and 4 of version and flags.
    const std::uint64_t size = data_.size() - at;
    for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<char>((size >> (24 - 8 * i)) & 0xFF);
  }
  // A descriptor of an MPEG-4 elementary stream: its tag and a length in four bytes, as
  // ffmpeg writes them.
  std::size_t open_descriptor(int tag) {
    u8(static_cast<std::uint64_t>(tag));
    const std::size_t at = data_.size();
    u32(0);
    return at;
  }
  void close_descriptor(std::size_t at) {
    // Unlike a box, a descriptor does not count its tag and length. The length has seven bits a
    // byte, with the top bit meaning that another byte follows; the first three bytes carry no
    // value here, so the contents must stay below 128 bytes. A length of 20 becomes 80 80 80 14 in
    // hex.
    const std::uint64_t size = data_.size() - at - 4;
    data_[at] = data_[at + 1] = data_[at + 2] = static_cast<char>(0x80);
    data_[at + 3] = static_cast<char>(size & 0x7F);
  }
  const std::string& data() const { return data_; }

 private:
  void wide(std::uint64_t v, int bytes) {
    // Highest byte first, as MP4 stores numbers: 0x0102 in two bytes gives 01, then 02.
    for (int i = bytes - 1; i >= 0; --i) u8(v >> (8 * i));
  }
  std::string data_;
};

// The identity transform, so pictures are shown unturned and unscaled. The last number is 1.0 with
// 30 fraction bits, the other ones are 1.0 with 16.
void matrix(Boxes& b) {
  for (std::uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) b.u32(v);
}

// Chunks of about half a second, taken from whichever track comes next in time.
std::vector<Chunk> lay_out(const std::vector<Track>& tracks) {
  std::vector<Chunk> chunks;
  std::vector<std::size_t> next(tracks.size(), 0);
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t pick = tracks.size();
    long double earliest = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      if (next[t] >= tracks[t].samples.size()) continue;
      // Tracks count in different units, so they are compared in seconds. On a tie the track with
      // the lower index goes first, because the test below is a strict one.
      const long double at =
          static_cast<long double>(tracks[t].samples[next[t]].time) / tracks[t].units_per_second;
      if (pick == tracks.size() || at < earliest) {
        pick = t;
        earliest = at;
      }
    }
    if (pick == tracks.size()) return chunks;
    const Track& track = tracks[pick];
    Chunk chunk{pick, next[pick], 0, offset};
    // Half a second from the chunk's first sample. Sound at 48000 units a second with frames of
    // 1024 gets a limit of 24000, so a full chunk takes 24 frames: the last starts at 23552, the
    // next would start at 24576.
    const std::int64_t limit = track.samples[chunk.first].time + track.units_per_second / 2;
    // The first sample is taken whatever the limit says. Without that, a track whose half second
    // rounds to 0 units would give empty chunks and the outer loop would not end.
    while (chunk.first + chunk.count < track.samples.size() &&
           (chunk.count == 0 || track.samples[chunk.first + chunk.count].time < limit)) {
      offset += track.size_of(track.samples[chunk.first + chunk.count]);
      ++chunk.count;
    }
    next[pick] += chunk.count;
    chunks.push_back(chunk);
  }
}

std::uint64_t in_movie_units(std::int64_t units, std::uint32_t per_second) {
  // Rounded up, as ffmpeg does.
  const auto u = static_cast<std::uint64_t>(units);
  // 1001 units at 30000 a second are 33.4 ms and become 34. per_second must not be 0.
  return (u * MOVIE_UNITS + per_second - 1) / per_second;
}

// Builds one movie box from tracks and chunks it merely refers to, so both must outlive it. The
// boxes pile up in b_, so build() is meant for one call on each object.
class MoovWriter {
 public:
  MoovWriter(const std::vector<Track>& tracks, const std::vector<Chunk>& chunks,
             std::uint64_t data_at, bool wide_offsets)
      : tracks_(tracks), chunks_(chunks), data_at_(data_at), wide_offsets_(wide_offsets) {}

  std::string build() {
    std::uint64_t movie = 0;
    // The movie lasts as long as its longest track. Version 1 of a header widens its times and its
    // duration together, so the same version must go to times() and duration().
    for (const Track& t : tracks_)
      movie = std::max(movie, in_movie_units(t.end(), t.units_per_second));
    const int version = movie > LIMIT_32 ? 1 : 0;
    const std::size_t moov = b_.open("moov");
    const std::size_t mvhd = b_.open_full("mvhd", version, 0);
    times(version);
    b_.u32(MOVIE_UNITS);
    duration(version, movie);
    b_.u32(0x00010000);  // rate 1.0
    b_.u16(0x0100);      // volume 1.0
    b_.zeros(10);
    matrix(b_);
    b_.zeros(24);
    // The next free track number: trak() numbers the tracks from 1, so two tracks leave 3.
    b_.u32(tracks_.size() + 1);
    b_.close(mvhd);
    for (std::size_t t = 0; t < tracks_.size(); ++t) trak(t);
    b_.close(moov);
    return b_.data();
  }

 private:
  void times(int version) { b_.zeros(version == 1 ? 16 : 8); }
  void duration(int version, std::uint64_t d) { version == 1 ? b_.u64(d) : b_.u32(d); }

  void trak(std::size_t index) {
    const Track& t = tracks_[index];
    const bool picture = t.kind == Track::Kind::picture;
    const std::uint64_t movie = in_movie_units(t.end(), t.units_per_second);
    const int version = movie > LIMIT_32 ? 1 : 0;
    const std::size_t trak = b_.open("trak");
    const std::size_t tkhd = b_.open_full("tkhd", version, 3);  // enabled, in the movie
    times(version);
    b_.u32(index + 1);
    b_.u32(0);
    duration(version, movie);
    b_.zeros(8);
    b_.u16(0);                     // layer
    b_.u16(picture ? 0 : 1);       // alternate group
    b_.u16(picture ? 0 : 0x0100);  // volume
    b_.u16(0);
    matrix(b_);
    // Width and height are fixed-point numbers with 16 fraction bits: 1920 is stored as
    // 0x07800000.
    b_.u32(static_cast<std::uint64_t>(picture ? t.width : 0) << 16);
    b_.u32(static_cast<std::uint64_t>(picture ? t.height : 0) << 16);
    b_.close(tkhd);
    // The whole track from its start, as ffmpeg's own output says.
    const std::size_t edts = b_.open("edts");
    const std::size_t elst = b_.open_full("elst", version, 0);
    // One edit: it lasts the track's whole length and starts at media time 0, at normal speed.
    b_.u32(1);
    duration(version, movie);
    duration(version, 0);
    b_.u32(0x00010000);
    b_.close(elst);
    b_.close(edts);
    mdia(index);
    b_.close(trak);
  }

  void mdia(std::size_t index) {
    const Track& t = tracks_[index];
    const bool picture = t.kind == Track::Kind::picture;
    const auto end = static_cast<std::uint64_t>(t.end());
    // Chosen apart from the version in trak(), since this length is in the track's own units. At
    // 48000 a second 32 bits last about 24.8 hours, in the movie's milliseconds about 49.7 days.
    const int version = end > LIMIT_32 ? 1 : 0;
    const std::size_t mdia = b_.open("mdia");
    const std::size_t mdhd = b_.open_full("mdhd", version, 0);
    times(version);
    b_.u32(t.units_per_second);
    duration(version, end);
    // Three letters of five bits, counted from a = 1: u, n, d are 21, 14, 4, and 21 * 1024 + 14 *
    // 32 + 4 is 0x55C4.
    b_.u16(0x55C4);  // "und"
    b_.u16(0);
    b_.close(mdhd);
    const std::size_t hdlr = b_.open_full("hdlr", 0, 0);
    b_.u32(0);
    b_.text(picture ? "vide" : "soun");
    b_.zeros(12);
    b_.text(picture ? "VideoHandler" : "SoundHandler");
    // The handler's name is a C string, and this byte ends it.
    b_.u8(0);
    b_.close(hdlr);
    const std::size_t minf = b_.open("minf");
    if (picture) {
      const std::size_t vmhd = b_.open_full("vmhd", 0, 1);
      b_.zeros(8);
      b_.close(vmhd);
    } else {
      const std::size_t smhd = b_.open_full("smhd", 0, 0);
      b_.zeros(4);
      b_.close(smhd);
    }
    const std::size_t dinf = b_.open("dinf");
    const std::size_t dref = b_.open_full("dref", 0, 0);
    b_.u32(1);
    b_.close(b_.open_full("url ", 0, 1));  // the data is in this file
    b_.close(dref);
    b_.close(dinf);
    stbl(index);
    b_.close(minf);
    b_.close(mdia);
  }

  void stbl(std::size_t index) {
    const Track& t = tracks_[index];
    const std::size_t stbl = b_.open("stbl");
    const std::size_t stsd = b_.open_full("stsd", 0, 0);
    // One sample description for the whole track, which is why stsc_stco() names description 1 for
    // all chunks. Parts with differing configurations therefore cannot share a track.
    b_.u32(1);
    t.kind == Track::Kind::picture ? avc1(t) : mp4a(t, index);
    b_.close(stsd);
    stts(t);
    stss(t);
    stsc_stco(index);
    stsz(t);
    b_.close(stbl);
  }

  void avc1(const Track& t) {
    const std::size_t avc1 = b_.open("avc1");
    b_.zeros(6);
    b_.u16(1);  // data reference
    b_.zeros(16);
    b_.u16(static_cast<std::uint64_t>(t.width));
    b_.u16(static_cast<std::uint64_t>(t.height));
    b_.u32(0x00480000);  // 72 dpi
    b_.u32(0x00480000);
    b_.u32(0);
    b_.u16(1);  // frames per sample
    b_.zeros(32);
    b_.u16(0x0018);
    b_.u16(0xFFFF);
    const std::size_t avcc = b_.open("avcC");
    b_.text(t.config);
    b_.close(avcc);
    b_.close(avc1);
  }

  void mp4a(const Track& t, std::size_t index) {
    const std::size_t mp4a = b_.open("mp4a");
    b_.zeros(6);
    b_.u16(1);
    b_.zeros(8);
    b_.u16(static_cast<std::uint64_t>(t.channels));
    b_.u16(16);
    b_.u32(0);
    b_.u32(static_cast<std::uint64_t>(t.sample_rate) << 16);
    const std::size_t esds = b_.open_full("esds", 0, 0);
    const std::size_t es = b_.open_descriptor(0x03);
    // The same number that trak() gives this track.
    b_.u16(index + 1);
    b_.u8(0);
    const std::size_t decoder = b_.open_descriptor(0x04);
    b_.u8(0x40);  // MPEG-4 audio
    b_.u8(0x15);  // an audio stream
    std::uint64_t largest = 0;
    std::uint64_t total = 0;
    for (const Sample& s : t.samples) {
      largest = std::max<std::uint64_t>(largest, s.size);
      total += s.size;
    }
    const double seconds = static_cast<double>(t.end()) / t.units_per_second;
    const auto average = static_cast<std::uint64_t>(seconds > 0 ? total * 8 / seconds : 0);
    b_.u24(largest);
    // In a track shorter than a second the average can exceed the peak: 1000 bytes in half a
    // second average 16000 bits a second, while the window holds just 8000 bits. The larger one is
    // written so that the maximum is not below the average.
    b_.u32(std::max(average, peak_bitrate(t)));
    b_.u32(average);
    const std::size_t specific = b_.open_descriptor(0x05);
    b_.text(t.config);
    b_.close_descriptor(specific);
    b_.close_descriptor(decoder);
    const std::size_t sl = b_.open_descriptor(0x06);
    b_.u8(0x02);
    b_.close_descriptor(sl);
    b_.close_descriptor(es);
    b_.close(esds);
    b_.close(mp4a);
  }

  // The most bits in any one second of the track.
  static std::uint64_t peak_bitrate(const Track& t) {
    // A sliding window: each sample enters at the front, and those a second or more older than it
    // leave at the back. `from` cannot pass `i`, since a sample is no time away from itself. Times
    // must not go backwards.
    std::uint64_t peak = 0;
    std::uint64_t in_window = 0;
    std::size_t from = 0;
    for (std::size_t i = 0; i < t.samples.size(); ++i) {
      in_window += t.samples[i].size;
      while (t.samples[i].time - t.samples[from].time >= t.units_per_second)
        in_window -= t.samples[from++].size;
      peak = std::max(peak, in_window * 8);
    }
    return peak;
  }

  void stts(const Track& t) {
    // Neighbours of equal duration share one entry: 512, 512, 512, 500 become (3, 512) and (1,
    // 500). This keeps the table short for a steady frame rate.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // count, duration
    for (const Sample& s : t.samples) {
      if (!runs.empty() && runs.back().second == s.duration) {
        ++runs.back().first;
      } else {
        runs.emplace_back(1, s.duration);
      }
    }
    const std::size_t stts = b_.open_full("stts", 0, 0);
    b_.u32(runs.size());
    for (const auto& [count, duration] : runs) {
      b_.u32(count);
      b_.u32(duration);
    }
    b_.close(stts);
  }

  void stss(const Track& t) {
    // A track without this table counts as all key samples, so it is left out when that is true. A
    // track with no key sample at all still gets a table, an empty one.
    if (std::all_of(t.samples.begin(), t.samples.end(), [](const Sample& s) { return s.key; }))
      return;
    std::vector<std::uint32_t> keys;
    for (std::size_t i = 0; i < t.samples.size(); ++i) {
      // Samples are numbered from 1 in the file.
      if (t.samples[i].key) keys.push_back(static_cast<std::uint32_t>(i + 1));
    }
    const std::size_t stss = b_.open_full("stss", 0, 0);
    b_.u32(keys.size());
    for (std::uint32_t k : keys) b_.u32(k);
    b_.close(stss);
  }

  void stsc_stco(std::size_t index) {
    std::vector<const Chunk*> own;
    for (const Chunk& c : chunks_) {
      if (c.track == index) own.push_back(&c);
    }
    // An entry is written where the sample count changes and holds until the next entry. Chunks of
    // 24, 24 and 10 samples become (1, 24) and (3, 10).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // first chunk, samples
    for (std::size_t i = 0; i < own.size(); ++i) {
      if (runs.empty() || runs.back().second != own[i]->count)
        runs.emplace_back(static_cast<std::uint32_t>(i + 1), own[i]->count);
    }
    const std::size_t stsc = b_.open_full("stsc", 0, 0);
    b_.u32(runs.size());
    for (const auto& [first, count] : runs) {
      b_.u32(first);
      b_.u32(count);
      b_.u32(1);
    }
    b_.close(stsc);
    const std::size_t stco = b_.open_full(wide_offsets_ ? "co64" : "stco", 0, 0);
    b_.u32(own.size());
    for (const Chunk* c : own) {
      // The file wants positions from its own first byte, while Chunk::offset counts from the
      // first sample byte; data_at_ is the distance between the two.
      wide_offsets_ ? b_.u64(data_at_ + c->offset) : b_.u32(data_at_ + c->offset);
    }
    b_.close(stco);
  }

  void stsz(const Track& t) {
    const std::size_t stsz = b_.open_full("stsz", 0, 0);
    // A 0 here means there is no common size and a table of sizes follows. The sizes include
    // inserted parameter sets, as put_sample() writes them.
    b_.u32(0);
    b_.u32(t.samples.size());
    for (const Sample& s : t.samples) b_.u32(t.size_of(s));
    b_.close(stsz);
  }

  const std::vector<Track>& tracks_;
  const std::vector<Chunk>& chunks_;
  const std::uint64_t data_at_;
  const bool wide_offsets_;
  Boxes b_;
};

}  // namespace

std::string file_type_box() {
  Boxes b;
  const std::size_t at = b.open("ftyp");
  b.text("isom");
  b.u32(0x200);
  b.text("isomiso2avc1mp41");
  b.close(at);
  return b.data();
}

namespace {

// Writes to the file in large blocks.
class Output {
 public:
  // Bytes still waiting in block_ are not written on destruction: finish() has to be called for a
  // complete file.
  explicit Output(const std::string& path)
      : file_(platform::stream_path(path), std::ios::binary | std::ios::trunc) {
    if (!file_) throw std::runtime_error("the video cannot be written");
    block_.reserve(WRITE_BLOCK);
  }
  void put(const char* data, std::size_t count) {
    // The waiting bytes go out first, so the order holds even when a large piece skips the block.
    // The block stays within its reserved size and does not reallocate.
    if (block_.size() + count > WRITE_BLOCK) flush();
    if (count >= WRITE_BLOCK) {
      // A failure here stays set in the stream and is reported by the next flush(), at the latest
      // by the one in finish().
      file_.write(data, static_cast<std::streamsize>(count));
    } else {
      block_.insert(block_.end(), data, data + count);
    }
  }
  void put(const std::string& data) { put(data.data(), data.size()); }
  void finish() {
    flush();
    // Closing pushes out what the stream itself still buffers, so the check has to come after it.
    file_.close();
    if (!file_) throw std::runtime_error("the video cannot be written");
  }

 private:
  void flush() {
    file_.write(block_.data(), static_cast<std::streamsize>(block_.size()));
    block_.clear();
    if (!file_) throw std::runtime_error("the video cannot be written");
  }
  std::ofstream file_;
  std::vector<char> block_;
};

}  // namespace

std::string mdat_header(std::uint64_t data_size, bool wide) {
  Boxes b;
  // A 32-bit size of 1 announces a 64-bit size after the type, which makes the header 16 bytes
  // instead of 8. Either size includes the header: 100 bytes of data give 108 in the short form.
  if (wide || data_size + 8 > LIMIT_32) {
    b.u32(1);
    b.text("mdat");
    b.u64(data_size + 16);
  } else {
    b.u32(data_size + 8);
    b.text("mdat");
  }
  return b.data();
}

std::string movie_box(const std::vector<Track>& tracks, const std::vector<Chunk>& chunks,
                      std::uint64_t data_at, bool wide_offsets) {
  return MoovWriter(tracks, chunks, data_at, wide_offsets).build();
}

namespace {

void write_samples(Output& out, const std::vector<Track>& tracks, const std::vector<Chunk>& chunks,
                   const std::vector<std::string>& sources) {
  // Each source is read front to back; it is let go after its last sample.
  std::vector<std::size_t> last_use(sources.size(), 0);
  // Later chunks overwrite earlier ones, so each source ends up with the index of the last chunk
  // that needs it. The at() also checks the source numbers, so the plain indexing below stays in
  // range.
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    const Chunk& chunk = chunks[c];
    for (std::size_t i = 0; i < chunk.count; ++i)
      last_use.at(tracks[chunk.track].samples[chunk.first + i].source) = c;
  }
  std::map<std::uint32_t, std::unique_ptr<ByteReader>> open;
  std::vector<char> bytes;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    const Chunk& chunk = chunks[c];
    const Track& track = tracks[chunk.track];
    for (std::size_t i = 0; i < chunk.count; ++i) {
      const Sample& s = track.samples[chunk.first + i];
      // A source is opened at its first sample. Several can be open at once, since picture and
      // sound chunks take turns.
      std::unique_ptr<ByteReader>& reader = open[s.source];
      if (!reader) reader = std::make_unique<ByteReader>(sources[s.source]);
      bytes.resize(s.size);
      if (!reader->read(s.at, bytes.data(), s.size))
        throw std::runtime_error("a recorded file cannot be read");
      put_sample(s, bytes.data(), track.sets,
                 [&out](const char* data, std::size_t count) { out.put(data, count); });
    }
    // Done after the whole chunk, because last_use counts chunks and later samples of this one may
    // still need the reader.
    for (auto it = open.begin(); it != open.end();) {
      it = last_use[it->first] == c ? open.erase(it) : std::next(it);
    }
  }
}

}  // namespace

void write_mp4(const std::string& path, const std::vector<Track>& tracks,
               const std::vector<std::string>& sources) {
  const std::vector<Chunk> chunks = lay_out(tracks);
  // Counted with the parameter sets put in, as the samples will be stored, not as they lie in the
  // sources.
  std::uint64_t data_size = 0;
  for (const Chunk& c : chunks) {
    for (std::size_t i = 0; i < c.count; ++i)
      data_size += tracks[c.track].size_of(tracks[c.track].samples[c.first + i]);
  }
  const std::string head = file_type_box();
  const std::string mdat = mdat_header(data_size, false);
  // The movie's size does not depend on the offsets it holds, only on their width.
  std::size_t moov_size = movie_box(tracks, chunks, 0, false).size();
  // Tested with the smaller movie box. If the whole file fits into 32 bits so does each offset in
  // it; otherwise the box is measured again, as eight-byte offsets make it longer and push the
  // samples back. The choice is separate from the mdat header's, which depends on the data size
  // alone.
  const bool wide = head.size() + moov_size + mdat.size() + data_size > LIMIT_32;
  if (wide) moov_size = movie_box(tracks, chunks, 0, true).size();
  const std::uint64_t data_at = head.size() + moov_size + mdat.size();

  // The target is created or emptied here, after the layout and the measuring, so an exception
  // from those steps leaves an existing file as it was.
  Output out(path);
  out.put(head);
  // This box must come out exactly moov_size long, or the offsets in it would miss their samples.
  // The same tracks, chunks and offset width as in the measuring make sure of that.
  out.put(movie_box(tracks, chunks, data_at, wide));
  out.put(mdat);
  write_samples(out, tracks, chunks, sources);
  out.finish();
}

}  // namespace ravik_core
