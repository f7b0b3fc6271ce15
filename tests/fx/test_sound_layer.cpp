// The OpenAL layer and its wave reader: formats, chunk walking, hostile lengths, the shared
// buffer per file, the source pool and what a played record pushes to its source.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/core/cfg.h"
#include "fx/snd.h"
#include "sndgen/wavwrite.h"
#include "support/data_dir.h"

namespace {

// The iterator-range constructor narrows each int to a byte silently, so the listed values must
// stay within 0 to 255.
std::vector<uint8_t> bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

// One in-memory file image and what the parser must return for it. The size is the usable sample
// length, not the declared one: three bytes of 16-bit mono give 2, since the last byte is half a
// frame.
struct WaveCase {
  const char* what;
  std::vector<uint8_t> file;
  int format;
  uint32_t frequency;
  uint32_t size;
  int firstByte;  // -1: no samples
};

// Rows that end with no samples differ in the format they expect: a PCM fmt that was accepted
// stays (mono 8-bit, 11025), while a file without one gives mono 16-bit at 22050.
std::vector<WaveCase> waveCases() {
  using namespace wav;
  // Three bytes force a pad byte before the next chunk. A reader that ignored it would look for
  // the data header one byte early and miss the samples starting with 42.
  Chunk odd{"smpl", bytes({1, 2, 3})};
  Chunk huge = data(bytes({9, 8, 7, 6}));
  // The header claims 1000 bytes while four follow, so the expected size is 4.
  huge.declared = 1000;
  // In the row with RIFF size 28, the size counts from after its own field: 4 for WAVE, 8 for the
  // fmt header and 16 for its body. The RIFF therefore ends exactly where the data chunk begins,
  // and no samples may be found.
  return {
      {"mono 8-bit", pcm(11025, 8, bytes({10, 20, 30})), SND_FORMAT_MONO8, 11025, 3, 10},
      {"mono 16-bit", pcm(22050, 16, bytes({1, 2, 3, 4})), SND_FORMAT_MONO16, 22050, 4, 1},
      {"stereo 8-bit", file({fmt(1, 2, 8000, 8), data(bytes({5, 6, 7, 8}))}), SND_FORMAT_STEREO8, 8000, 4, 5},
      {"six channels of 24 bits pass unchanged as stereo 16-bit",
       file({fmt(1, 6, 48000, 24), data(bytes({1, 2, 3, 4, 5, 6, 7, 8}))}), SND_FORMAT_STEREO16, 48000, 8, 1},
      {"float samples are skipped", file({fmt(3, 1, 44100, 32), data(bytes({1, 2, 3, 4}))}), SND_FORMAT_MONO16,
       22050, 0, -1},
      {"an odd chunk is followed by a pad byte", file({fmt(1, 1, 11025, 8), odd, data(bytes({42, 43}))}),
       SND_FORMAT_MONO8, 11025, 2, 42},
      {"data before any fmt is skipped", file({data(bytes({1, 2})), fmt(1, 1, 11025, 8)}), SND_FORMAT_MONO8, 11025,
       0, -1},
      {"a later data chunk replaces an earlier one",
       file({fmt(1, 1, 11025, 8), data(bytes({1, 1})), data(bytes({2, 2, 2}))}), SND_FORMAT_MONO8, 11025, 3, 2},
      {"a chunk longer than the file is cut at its end", file({fmt(1, 1, 11025, 8), huge}), SND_FORMAT_MONO8,
       11025, 4, 9},
      {"a 16-bit part frame is left out", pcm(22050, 16, bytes({1, 2, 3})), SND_FORMAT_MONO16, 22050, 2, 1},
      {"a RIFF size larger than the file", file({fmt(1, 1, 11025, 8), data(bytes({7}))}, 0x7fffffff),
       SND_FORMAT_MONO8, 11025, 1, 7},
      {"a RIFF size that ends before the data", file({fmt(1, 1, 11025, 8), data(bytes({7}))}, 28), SND_FORMAT_MONO8,
       11025, 0, -1},
      {"a header alone", bytes({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}), SND_FORMAT_MONO16, 22050, 0,
       -1},
      {"a short fmt chunk is no PCM", file({Chunk{"fmt ", bytes({1, 0, 1, 0})}, data(bytes({3}))}),
       SND_FORMAT_MONO16, 22050, 0, -1},
      {"fewer bytes than a header", bytes({'R', 'I', 'F'}), SND_FORMAT_MONO16, 22050, 0, -1},
  };
}

TEST(SoundWave, ReadsFormatsAndChunks) {
  for (const WaveCase& c : waveCases()) {
    SCOPED_TRACE(c.what);
    SNDWAVE w = sndParseWave(c.file.data(), c.file.size());
    EXPECT_EQ(w.format, c.format);
    EXPECT_EQ(w.frequency, c.frequency);
    EXPECT_EQ(w.size, c.size);
    if (c.firstByte < 0) {
      EXPECT_EQ(w.samples, nullptr);
    } else {
      // Must be an ASSERT, because the next checks dereference the pointer.
      ASSERT_NE(w.samples, nullptr);
      EXPECT_EQ(w.samples[0], c.firstByte);
      // The samples point into the caller's file bytes instead of a copy, so the file must outlive
      // the SNDWAVE and the range must end within it.
      EXPECT_LE(w.samples + w.size, c.file.data() + c.file.size());
    }
  }
  // A null file gives no samples even when a length is passed with it.
  EXPECT_EQ(sndParseWave(nullptr, 100).samples, nullptr);
}

// ---- the layer on the null device -------------------------------------------------------------

std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Builds an unbound record: both ids are SND_NONE until LoadBuffer and Play set them. The zeroed
// struct and the copy limit of one less than the array keep the name terminated, cutting a longer
// one.
snSound record(const char* name, uint16_t flags = 0) {
  snSound r{};
  r.volume = 1.0;
  r.pitch = 1.0;
  r.flags = flags;
  r.bufferId = r.sourceId = SND_NONE;
  strncpy(r.fileName, name, sizeof r.fileName - 1);
  return r;
}

class SoundLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // 128 is silence in unsigned 8-bit samples. 2000 of them at 11025 Hz last about 0.18 s, so a
    // test that needs a source to stay busy has to loop it.
    data.write("sounds/tone.wav", str(wav::pcm(11025, 8, std::vector<uint8_t>(2000, 128))));
    data.write("sounds/float.wav", str(wav::file({wav::fmt(3, 1, 44100, 32), wav::data(bytes({1, 2, 3, 4}))})));
  }
  qx3test::DataDir data;
};

TEST_F(SoundLayer, SourceCountIsClampedTo128) {
  EXPECT_EQ(OpenALAudio(500).SourceCount(), 128u);
  EXPECT_EQ(OpenALAudio(16).SourceCount(), 16u);
}

TEST_F(SoundLayer, SeparatorsShareOneBufferAndTheFileIsReadOnce) {
  OpenALAudio audio(4);
  ASSERT_EQ(audio.Init(), SND_OK);
  snSound a = record("sounds\\tone.wav"), b = record("sounds/tone.wav");
  ASSERT_EQ(audio.LoadBuffer(&a), SND_OK);
  // With the file gone, the second load can succeed only from the buffer already held.
  std::filesystem::remove(data.path() + "/sounds/tone.wav");
  ASSERT_EQ(audio.LoadBuffer(&b), SND_OK);
  EXPECT_EQ(a.bufferId, b.bufferId);
  // Loading binds a buffer only; a source is taken at Play.
  EXPECT_EQ(b.sourceId, SND_NONE);
  EXPECT_EQ(audio.FreeBuffers(), size_t(SND_MAX_BUFFERS - 1));

  snSound missing = record("sounds/none.wav");
  EXPECT_EQ(audio.LoadBuffer(&missing), SND_ERR_OPEN);
  EXPECT_EQ(missing.bufferId, SND_NONE);
  // The failed load left no buffer id, so Play refuses the record.
  EXPECT_EQ(audio.Play(&missing), SND_ERR_UNBOUND);
}

TEST_F(SoundLayer, FloatFileLoadsAsAnEmptyMono16Buffer) {
  OpenALAudio audio(4);
  ASSERT_EQ(audio.Init(), SND_OK);
  snSound r = record("sounds/float.wav");
  ASSERT_EQ(audio.LoadBuffer(&r), SND_OK);
  // Size starts at -1 so that the 0 expected below must come from OpenAL.
  ALint frequency = 0, bits = 0, channels = 0, size = -1;
  alGetBufferi(r.bufferId, AL_FREQUENCY, &frequency);
  alGetBufferi(r.bufferId, AL_BITS, &bits);
  alGetBufferi(r.bufferId, AL_CHANNELS, &channels);
  alGetBufferi(r.bufferId, AL_SIZE, &size);
  EXPECT_EQ(frequency, 22050);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(size, 0);
}

TEST_F(SoundLayer, SourcesRunOutAndComeBack) {
  OpenALAudio audio(16);
  ASSERT_EQ(audio.Init(), SND_OK);
  // One record more than there are sources, all looping so that none ends and frees its source
  // during the test.
  std::vector<snSound> records(17, record("sounds/tone.wav", SN_FLAG_LOOP));
  for (snSound& r : records) ASSERT_EQ(audio.LoadBuffer(&r), SND_OK);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(audio.Play(&records[size_t(i)]), SND_OK) << i;
  EXPECT_TRUE(audio.IsPlaying(&records[0]));
  EXPECT_EQ(audio.Play(&records[16]), SND_ERR_NOSOURCE);
  EXPECT_EQ(records[16].sourceId, SND_NONE);

  // Stop gives the source back and keeps the buffer; the record can play again.
  const uint32_t buffer = records[0].bufferId;
  EXPECT_EQ(audio.Stop(&records[0]), SND_OK);
  EXPECT_EQ(records[0].bufferId, buffer);
  EXPECT_FALSE(audio.IsPlaying(&records[0]));
  // The seventeenth record, refused before, now gets the source that Stop gave back.
  EXPECT_EQ(audio.Play(&records[16]), SND_OK);

  // Without a source: Stop is refused, Release changes nothing.
  snSound idle = records[0];
  EXPECT_EQ(audio.Stop(&records[0]), SND_ERR_UNBOUND);
  EXPECT_EQ(audio.Release(&records[0]), SND_OK);
  // The whole record is compared, so Release without a source must also leave the buffer id in
  // place.
  EXPECT_EQ(memcmp(&idle, &records[0], sizeof idle), 0);
  EXPECT_EQ(audio.ApplyPitch(&records[0]), SND_ERR_UNBOUND);

  // Release of a playing record frees its source and forgets both ids.
  EXPECT_EQ(audio.Release(&records[1]), SND_OK);
  EXPECT_EQ(records[1].bufferId, SND_NONE);
  EXPECT_EQ(records[1].sourceId, SND_NONE);
  // Records 2 to 15 and record 16 still hold 15 of the 16 sources.
  EXPECT_EQ(audio.FreeSources(), 1u);
}

TEST_F(SoundLayer, PlayPushesTheRecordToItsSource) {
  OpenALAudio audio(4);
  ASSERT_EQ(audio.Init(), SND_OK);
  // The multiplier scales each record's volume on its way to the source: 0.8 * 0.5 gives the gain
  // of 0.4 checked below.
  engConfig.volumeMultiplier = 0.5f;
  snSound placed = record("sounds/tone.wav", SN_FLAG_POSITIONAL | SN_FLAG_LOOP);
  placed.volume = 0.8;
  // Only one component of each vector is NaN, to show how far the replacement reaches.
  placed.position[1] = NAN;
  placed.velocity[0] = NAN;
  placed.refDistance = 10;
  placed.maxDistance = 100;
  snSound atListener = record("sounds/tone.wav");
  ASSERT_EQ(audio.LoadBuffer(&placed), SND_OK);
  ASSERT_EQ(audio.LoadBuffer(&atListener), SND_OK);
  ASSERT_EQ(audio.Play(&placed), SND_OK);
  ASSERT_EQ(audio.Play(&atListener), SND_OK);

  // Starting values differ from the expected ones, so a query that writes nothing cannot pass.
  ALfloat gain = 0, p[3] = {}, v[3] = {1, 1, 1}, ref = 0, max = 0, rolloff = -1;
  ALint relative = -1, looping = -1;
  alGetSourcef(placed.sourceId, AL_GAIN, &gain);
  alGetSourcefv(placed.sourceId, AL_POSITION, p);
  alGetSourcefv(placed.sourceId, AL_VELOCITY, v);
  alGetSourcef(placed.sourceId, AL_REFERENCE_DISTANCE, &ref);
  alGetSourcef(placed.sourceId, AL_MAX_DISTANCE, &max);
  alGetSourcei(placed.sourceId, AL_SOURCE_RELATIVE, &relative);
  alGetSourcei(placed.sourceId, AL_LOOPING, &looping);
  EXPECT_FLOAT_EQ(gain, 0.4f);
  // One NaN component moves the whole position to FLT_MAX, including x and z, which were valid
  // zeros; a NaN velocity component becomes 0 instead.
  EXPECT_EQ(p[0], FLT_MAX);
  EXPECT_EQ(p[1], FLT_MAX);
  EXPECT_EQ(p[2], FLT_MAX);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(ref, 10.0f);
  EXPECT_EQ(max, 100.0f);
  EXPECT_EQ(relative, AL_FALSE);
  EXPECT_EQ(looping, AL_TRUE);

  // A sound at the listener is relative to it and never attenuated.
  alGetSourcei(atListener.sourceId, AL_SOURCE_RELATIVE, &relative);
  alGetSourcef(atListener.sourceId, AL_ROLLOFF_FACTOR, &rolloff);
  EXPECT_EQ(relative, AL_TRUE);
  EXPECT_EQ(rolloff, 0.0f);
  // engConfig is global and outlives this test, so later tests would otherwise play at half gain.
  engConfig.volumeMultiplier = 1.0f;
}

}  // namespace
