// Sound below the 3-D sources: the OpenAL layer (voices, buffers, the listener), the wave reader,
// the cache of loaded files and the sound instances that play them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <map>
#include <vector>

// Marks a sound record without a buffer or without a source.
constexpr uint32_t SND_NONE = 9999999;

// Sample formats (the OpenAL format constants).
enum : int {
  SND_FORMAT_MONO8 = 0x1100,
  SND_FORMAT_MONO16 = 0x1101,
  SND_FORMAT_STEREO8 = 0x1102,
  SND_FORMAT_STEREO16 = 0x1103,
};

// Bits of snSound::flags.
enum : uint16_t {
  SN_FLAG_LOOP = 0x1,        // the voice loops
  SN_FLAG_POSITIONAL = 0x2,  // placed in the world (not relative to the listener)
  SN_FLAG_TRAIL = 0x4,       // the file has a "_trail.wav" companion
};

// One playing of one wave file (also the head of a cache entry).
struct snSound {
  snSound* next;
  snSound* prev;
  double volume;        // gain before the master volume
  double pitch;
  float refDistance;    // full-volume distance, metres
  float maxDistance;    // distance beyond which attenuation stops
  uint16_t priority;    // 0..3; the lowest is stopped first when voices run out
  uint16_t flags;       // SN_FLAG_ bits
  double position[3];   // render coordinates
  double velocity[3];   // metres per second
  uint32_t bufferId;    // SND_NONE when none
  uint32_t sourceId;    // SND_NONE when none
  char fileName[64];    // '/' separators, at most 63 characters
};

// A cached file: the instance fields, then the number of live instances made from it.
struct SOUNDCACHE : snSound {
  int32_t useCount;
};

// What an instance is created from.
struct SN_SOUNDDESC {
  const char* fileName;
  int positional;
};

// ---- wave files ------------------------------------------------------------------------------

// The samples of a wave file, pointing into the parsed block.
struct SNDWAVE {
  const uint8_t* samples;  // null when the file has none
  uint32_t size;           // sample bytes
  int format;              // SND_FORMAT_
  uint32_t frequency;      // samples per second
};

// Reads a RIFF wave block: the last PCM "data" chunk after a PCM "fmt " chunk. Lengths that
// reach past the block are cut at its end, and the samples to whole frames of their format. A
// block without usable samples gives none, mono 16-bit at 22050 Hz.
SNDWAVE sndParseWave(const uint8_t* block, size_t size);

// ---- the OpenAL layer ------------------------------------------------------------------------

// Result codes of the layer (any other non-zero value is an OpenAL error).
enum {
  SND_OK = 0,
  SND_ERR_DEVICE = 1000,     // no mixer or no default device
  SND_ERR_CONTEXT = 1001,    // the context cannot be made current
  SND_ERR_OPEN = 1002,       // the wave file cannot be opened
  SND_ERR_NOBUFFER = 1003,   // every buffer holds a file
  SND_ERR_UNBOUND = 1004,    // the record has no buffer (or no source)
  SND_ERR_NOSOURCE = 1005,   // every source is bound
};

constexpr int SND_MAX_SOURCES = 128;
constexpr int SND_MAX_BUFFERS = 1023;

// The audio device and its pools of voices (sources) and buffers, one buffer per file.
class OpenALAudio {
 public:
  explicit OpenALAudio(uint32_t sourceCount);
  ~OpenALAudio();
  OpenALAudio(const OpenALAudio&) = delete;
  OpenALAudio& operator=(const OpenALAudio&) = delete;

  int Init();
  int LoadBuffer(snSound* record);
  int LoadBufferFrom(const snSound* holder, snSound* record);
  int Play(snSound* record);
  int Stop(snSound* record);
  int Release(snSound* record);
  bool IsPlaying(const snSound* record) const;
  int ApplyGain(const snSound* record, float masterVolume);
  int ApplyPitch(const snSound* record);
  int ApplyPosition(const snSound* record);
  int ApplyVelocity(const snSound* record);
  int ApplyRefDistance(const snSound* record);
  int ApplyMaxDistance(const snSound* record);
  int SetListenerPosition(float x, float y, float z);
  int SetListenerVelocity(float x, float y, float z);
  int SetListenerOrientation(const float at[3], const float up[3]);
  void Close();

  uint32_t SourceCount() const { return sourceCount_; }
  size_t FreeSources() const { return freeSources_.size(); }
  size_t FreeBuffers() const { return freeBuffers_.size(); }

 private:
  void* device_ = nullptr;   // ALCdevice
  void* context_ = nullptr;  // ALCcontext
  uint32_t sourceCount_;
  uint32_t bufferIds_[SND_MAX_BUFFERS] = {};
  uint32_t sourceIds_[SND_MAX_SOURCES] = {};
  std::vector<uint32_t> freeSources_;  // used as a stack: the last pushed is used first
  std::vector<uint32_t> freeBuffers_;
  std::map<std::string, uint32_t> buffersByName_;
};

// The module-level layer on the one OpenALAudio object: 1 when the operation succeeded, else 0.
int sndInit();
int sndShutdown();
int sndLoad(snSound* record);
int sndLoadFrom(const snSound* cacheEntry, snSound* record);
int sndPlay(snSound* record);
int sndStop(snSound* record);
int sndRelease(snSound* record);
bool sndIsPlaying(const snSound* record);
// Gain = volume x the setting "app.volumemultiplier".
int sndSetGain(snSound* record);
int sndSetPitch(snSound* record);
int sndSetPosition(snSound* record);
int sndSetVelocity(snSound* record);
int sndSetRefDistance(snSound* record);
int sndSetMaxDistance(snSound* record);
int sndSetListenerPosition(float x, float y, float z);
int sndSetListenerVelocity(float x, float y, float z);
int sndSetListenerOrientation(const float at[3], const float up[3]);
// True when count exceeds the setting "app.maxnumbersounds".
bool sndTooManyVoices(int count);
// The layer's object while it exists (for tests), or null.
OpenALAudio* sndAudio();

// ---- the sound cache and sound instances ----------------------------------------------------

// Starts sound when "app.bsoundenable" is on: the cache and the device. 1, or 0 when the device
// fails; a device that cannot be opened leaves sound off.
int snInit();
int snShutdown();
// True between a successful snInit with sound enabled and snShutdown.
bool snSoundEnabled();

snSound* snSoundCreate(const SN_SOUNDDESC* desc);
int snSoundFree(snSound* sound);
int snSoundPlay(snSound* sound);
int snSoundStop(snSound* sound);
bool snSoundIsPlaying(const snSound* sound);
int snSoundSetLoop(snSound* sound, int flag);
int snSoundSetVolume(snSound* sound, double volume);
int snSoundSetPitch(snSound* sound, double pitch);
int snSoundSetPosition(snSound* sound, const float* position);
int snSoundSetVelocity(snSound* sound, const float* velocity);
int snSoundSetRefDistance(snSound* sound, float metres);
int snSoundSetMaxDistance(snSound* sound, float metres);
int snSetListenerPosition(float x, float y, float z);
int snSetListenerVelocity(float x, float y, float z);
int snSetListenerOrientation(const float at[3], const float up[3]);
// Stops every live instance that is playing; 1.
int snStopAll();
// Per-frame hook; 1.
int snUpdate();
// Loads a file (and its "_trail.wav" companion when one exists) into the cache ahead of use.
int snCacheLoad(const char* fileName);

// The cache entry of that exact name, or null.
SOUNDCACHE* snCacheFind(const char* name);
// Number of cache entries in use.
int snCacheCount();

// ---- what the sources, the ambience and the interface sounds show of their state ------------

// The file name of a busy 3-D sound slot, or null when the slot is free or invalid.
const char* fxSoundGetName(int slot);
// The ambience's flags word: 1 night, 2 day, 4 city, 8 river, 0x10 coast.
int fxAmbienceFlags();
// The end script of a busy interface sound slot, or null.
const char* uiSoundScript(int slot);
