// The growing video's journal: what it tells is read back as written, a journal cut anywhere
// (a power loss) tells a whole prefix of its records and never half of one, and the tracks it
// gives place each segment's pictures end to end and the sound from the start.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/growing_journal.h"
#include "core/parts.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace {

using ravik_core::JournalChunk;
using ravik_core::JournalSample;

std::string read_all(const std::string& path) {
  std::ifstream in(platform::stream_path(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream(platform::stream_path(path), std::ios::binary | std::ios::trunc) << bytes;
}

// Two segments of pictures at 25 frames a second in milliseconds (the second's times from
// its own start at 1000), and sound chunks between them.
std::vector<JournalChunk> recorded_chunks() {
  std::vector<JournalChunk> chunks;
  std::uint64_t offset = 0;
  auto add = [&](std::size_t track, std::vector<JournalSample> samples) {
    chunks.push_back(JournalChunk{track, offset, samples});
    offset = chunks.back().end();
  };
  add(0, {{900, 0, 0, true}, {300, 40, 0, false}, {310, 80, 0, false}});
  add(1, {{200, 0, 0, true}, {210, 0, 0, true}});
  add(0, {{800, 1000, 1, true}, {320, 1040, 1, false}});
  add(1, {{220, 0, 1, true}});
  return chunks;
}

std::string written_journal(const std::string& path) {
  ravik_core::JournalWriter writer(path, 4096);
  ravik_core::SegmentPicture picture;
  picture.config = "avcC-record";
  picture.width = 320;
  picture.height = 240;
  picture.unit_ns = 1000000;
  writer.picture_format(picture);
  ravik_core::AdtsSound sound;
  sound.config = "\x11\x90";
  sound.sample_rate = 48000;
  sound.channels = 2;
  writer.sound_format(sound);
  for (const JournalChunk& chunk : recorded_chunks()) {
    writer.chunk(chunk);
    writer.write_pending();
  }
  return read_all(path);
}

bool same_chunk(const JournalChunk& a, const JournalChunk& b) {
  if (a.track != b.track || a.offset != b.offset || a.samples.size() != b.samples.size())
    return false;
  for (std::size_t i = 0; i < a.samples.size(); ++i) {
    const JournalSample& x = a.samples[i];
    const JournalSample& y = b.samples[i];
    if (x.size != y.size || x.time != y.time || x.segment != y.segment || x.key != y.key)
      return false;
  }
  return true;
}

TEST(GrowingJournal, ACutJournalTellsAWholePrefixOfItsRecords) {
  ravik_test::TempFolder temp;
  const std::string path = temp.file("f1.idx");
  const std::string whole = written_journal(path);
  const std::vector<JournalChunk> chunks = recorded_chunks();
  std::size_t told_before = 0;
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    write_all(path, whole.substr(0, size));
    const std::optional<ravik_core::Journal> journal = ravik_core::read_journal(path);
    if (!journal) {
      EXPECT_LT(size, 17u) << "only a journal without its first record tells nothing";
      continue;
    }
    EXPECT_EQ(journal->room, 4096u);
    ASSERT_LE(journal->chunks.size(), chunks.size());
    EXPECT_GE(journal->chunks.size(), told_before) << size;
    told_before = journal->chunks.size();
    for (std::size_t c = 0; c < journal->chunks.size(); ++c)
      EXPECT_TRUE(same_chunk(journal->chunks[c], chunks[c])) << size << " chunk " << c;
  }
  EXPECT_EQ(told_before, chunks.size());
  // A record garbled at the end (zeros where a power loss lost its bytes) is left out.
  std::string garbled = whole;
  garbled[garbled.size() - 6] ^= 0x5A;
  write_all(path, garbled);
  EXPECT_EQ(ravik_core::read_journal(path)->chunks.size(), chunks.size() - 1);
  write_all(path, whole + std::string(64, '\0'));
  EXPECT_EQ(ravik_core::read_journal(path)->chunks.size(), chunks.size());
}

TEST(GrowingJournal, GivesEachSegmentsPicturesEndToEndAndTheSoundFromTheStart) {
  ravik_test::TempFolder temp;
  const std::string path = temp.file("f1.idx");
  written_journal(path);
  const ravik_core::Journal journal = *ravik_core::read_journal(path);
  const std::uint64_t all = recorded_chunks().back().end();
  struct Case {
    std::uint64_t sample_bytes;
    std::size_t pictures;
    std::size_t sounds;
  };
  // The whole file; one short of the last chunk's end; within the second picture chunk.
  for (const Case& c : {Case{all, 5, 3}, Case{all - 1, 5, 2}, Case{3000, 3, 2}}) {
    SCOPED_TRACE(c.sample_bytes);
    EXPECT_EQ(ravik_core::journaled_pictures(journal, c.sample_bytes), c.pictures);
    std::vector<ravik_core::Chunk> chunks;
    const std::vector<ravik_core::Track> tracks =
        ravik_core::journaled_tracks(journal, c.sample_bytes, chunks);
    ASSERT_EQ(tracks.size(), 2u);
    const ravik_core::Track& picture = tracks[0];
    EXPECT_EQ(picture.config, "avcC-record");
    EXPECT_EQ(picture.width, 320);
    // Milliseconds counted in 16000ths of a second, as the join in this process does.
    ASSERT_EQ(picture.units_per_second, 16000u);
    ASSERT_EQ(picture.samples.size(), c.pictures);
    const std::vector<std::int64_t> times{0, 640, 1280, 1920, 2560};
    for (std::size_t i = 0; i < c.pictures; ++i) {
      EXPECT_EQ(picture.samples[i].time, times[i]) << i;
      EXPECT_EQ(picture.samples[i].duration, 640u) << "each segment's last lasts its usual frame";
    }
    EXPECT_TRUE(picture.samples[0].key);
    EXPECT_FALSE(picture.samples[1].key);
    const ravik_core::Track& sound = tracks[1];
    EXPECT_EQ(sound.units_per_second, 48000u);
    EXPECT_EQ(sound.channels, 2);
    ASSERT_EQ(sound.samples.size(), c.sounds);
    for (std::size_t i = 0; i < c.sounds; ++i)
      EXPECT_EQ(sound.samples[i].time, static_cast<std::int64_t>(i) * ravik_core::AAC_FRAME);
    std::size_t in_chunks = 0;
    for (const ravik_core::Chunk& chunk : chunks) in_chunks += chunk.count;
    EXPECT_EQ(in_chunks, c.pictures + c.sounds);
  }
  std::vector<ravik_core::Chunk> none;
  EXPECT_THROW(ravik_core::journaled_tracks(journal, 899, none), ravik_core::Unjoinable)
      << "no picture whole";
}

}  // namespace
