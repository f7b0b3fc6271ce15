// The OpenAL layer: the one device and context, pooled sources and buffers, one buffer per wave
// file, and the module-level snd* functions over the one object.
#include <AL/al.h>
#include <AL/alc.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "fx/snd.h"
#include "memmac/mem.h"

// Plays wave files through OpenAL. Init opens the device and context and fills two pools of ids;
// LoadBuffer parses a file, uploads its samples and maps the name to a buffer; Play lends a record
// a source from the pool and copies the record's settings to it, and Stop hands the source back. A
// record therefore has a buffer id from loading on, but a source id just between Play and Stop.
// The free functions at the end guard against a missing object or null argument and turn result
// codes into 1 or 0. sndInit must come first, and sndShutdown ends the ids' validity.
static_assert(SND_FORMAT_MONO8 == AL_FORMAT_MONO8 && SND_FORMAT_MONO16 == AL_FORMAT_MONO16 &&
                  SND_FORMAT_STEREO8 == AL_FORMAT_STEREO8 && SND_FORMAT_STEREO16 == AL_FORMAT_STEREO16,
              "sample formats are OpenAL's");

namespace {

// A wave file larger than this is refused rather than read into memory.
constexpr int kMaxWaveBytes = 64 << 20;

// Assembles the bytes itself, so the host's byte order and the pointer's alignment do not matter.
// The top byte is widened to unsigned before the shift, since 0x80 << 24 does not fit a signed
// int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Bytes in one sample for each channel. The result is never 0, so the parser can divide by it:
// 1003 bytes of 16-bit stereo leave 1003 % 4 = 3 over and are cut to 1000.
uint32_t frameBytes(int format) {
  switch (format) {
    case SND_FORMAT_MONO8: return 1;
    case SND_FORMAT_MONO16:
    case SND_FORMAT_STEREO8: return 2;
    default: return 4;
  }
}

// True only between Play and Stop. The Apply methods test this, so on a loaded but unplayed record
// they return SND_ERR_UNBOUND and change nothing; Play later sends the stored values.
bool bound(const snSound* r) { return r->bufferId != SND_NONE && r->sourceId != SND_NONE; }

// The map key of a file name: every separator made '_'.
std::string bufferKey(const char* name) {
  // "a/b.wav" and "a\b.wav" both become "a_b.wav", so either spelling finds the same buffer.
  std::string key(name);
  for (char& c : key)
    if (c == '/' || c == '\\') c = '_';
  return key;
}

}  // namespace

// ---- wave files ------------------------------------------------------------------------------

SNDWAVE sndParseWave(const uint8_t* block, size_t size) {
  // What a block without usable PCM data yields: no samples, size 0, and a format and rate that
  // are still filled in.
  SNDWAVE wave{nullptr, 0, SND_FORMAT_MONO16, 22050};
  // Twelve bytes hold the RIFF tag, the size and the form type; the reads below rely on them.
  // LoadBuffer passes null here for an empty file.
  if (!block || size < 12) return wave;
  // The sum below is made in 64 bits, as an odd size of 0xFFFFFFFF would wrap to 0 in 32.
  uint32_t riff = le32(block + 4);
  // The count of chunk bytes the header claims: the RIFF size made even, less the form type.
  uint64_t remaining = uint64_t(riff) + (riff & 1);
  remaining = remaining >= 4 ? remaining - 4 : 0;
  size_t at = 12;
  bool pcm = false;
  // For 1000 data bytes behind a 44-byte header, the RIFF size is 1036 and remaining starts at
  // 1032. The 16-byte "fmt " chunk takes 24 and leaves 1008; the "data" chunk's step is 1008,
  // which ends the walk with samples at offset 44.
  while (remaining != 0 && at + 8 <= size) {
    const uint8_t* id = block + at;
    uint32_t length = le32(block + at + 4);
    size_t body = at + 8;
    // Cannot wrap, because the loop condition keeps body at or below size.
    size_t have = size - body;
    size_t usable = length < have ? length : have;  // a length past the block is cut at its end
    if (!memcmp(id, "fmt ", 4)) {
      // Each format chunk decides anew, so a data chunk counts only after a PCM format chunk.
      pcm = false;
      // The fields read below end at byte 16 of the chunk, and format tag 1 is plain PCM.
      if (usable >= 16 && le16(block + body) == 1) {
        pcm = true;
        uint16_t channels = le16(block + body + 2);
        uint16_t bits = le16(block + body + 14);
        if (channels == 1)
          wave.format = bits == 8 ? SND_FORMAT_MONO8 : SND_FORMAT_MONO16;
        else
          wave.format = bits == 8 ? SND_FORMAT_STEREO8 : SND_FORMAT_STEREO16;
        wave.frequency = le32(block + body + 4);
      }
    } else if (!memcmp(id, "data", 4) && pcm) {
      // Points into the caller's block, which must outlive the returned wave.
      wave.samples = block + body;
      wave.size = uint32_t(usable);
    }
    // RIFF pads odd chunks to an even length, but the pad byte is not counted in the length field.
    uint64_t padded = uint64_t(length) + (length & 1);
    uint64_t step = 8 + padded;
    // The second test keeps the next offset within the block even when a chunk claims a huge
    // length.
    if (step >= remaining || padded > have) break;
    remaining -= step;
    at = body + size_t(padded);
  }
  // OpenAL takes whole frames only: a trailing part frame is left out.
  wave.size -= wave.size % frameBytes(wave.format);
  if (wave.size == 0) wave.samples = nullptr;
  return wave;
}

// ---- OpenALAudio -----------------------------------------------------------------------------

OpenALAudio::OpenALAudio(uint32_t sourceCount)
    : sourceCount_(sourceCount > uint32_t(SND_MAX_SOURCES) ? uint32_t(SND_MAX_SOURCES) : sourceCount) {}

OpenALAudio::~OpenALAudio() { Close(); }

// Returns SND_OK, one of the SND_ERR codes, or OpenAL's own error number. Device and context are
// stored as soon as they exist, so after a failure at any step Close can still release what was
// opened.
int OpenALAudio::Init() {
  // The mixer-bus extension sizes the device's mixer where the implementation offers it; this
  // build's implementation mixes any number of sources without it, so its absence is no failure.
  typedef ALvoid (*MixerBusses)(ALint);
  if (auto busses = reinterpret_cast<MixerBusses>(alGetProcAddress("alcMacOSXMixerMaxiumumBusses")))
    busses(ALint(sourceCount_));
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) return SND_ERR_DEVICE;
  device_ = device;
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) return SND_ERR_CONTEXT;
  context_ = context;
  if (!alcMakeContextCurrent(context)) return SND_ERR_CONTEXT;
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alDopplerFactor(1.0f);
  alDopplerVelocity(340.0f);
  // OpenAL keeps an error until it is read; this clears earlier ones so that the check below
  // speaks for alGenBuffers alone.
  alGetError();
  alGenBuffers(SND_MAX_BUFFERS, bufferIds_);
  if (ALenum e = alGetError()) return e;
  freeBuffers_.assign(bufferIds_, bufferIds_ + SND_MAX_BUFFERS);
  // With no sources the pool stays empty and Play answers SND_ERR_NOSOURCE, while loading still
  // works.
  if (sourceCount_) {
    alGenSources(ALsizei(sourceCount_), sourceIds_);
    if (ALenum e = alGetError()) return e;
  }
  freeSources_.assign(sourceIds_, sourceIds_ + sourceCount_);
  return SND_OK;
}

// Gives the record a buffer holding its file, reading the file only if no earlier load did.
// Records of the same name share one buffer, and it stays mapped until Close. The record leaves
// without a source in every case.
int OpenALAudio::LoadBuffer(snSound* record) {
  std::string key = bufferKey(record->fileName);
  auto found = buffersByName_.find(key);
  if (found != buffersByName_.end()) {
    record->bufferId = found->second;
    record->sourceId = SND_NONE;
    return SND_OK;
  }
  record->bufferId = record->sourceId = SND_NONE;
  int handle = fileOpen(record->fileName);
  if (handle < 0) return SND_ERR_OPEN;
  // Tested after the open, so a missing file is reported as SND_ERR_OPEN even when the buffers
  // have run out.
  if (freeBuffers_.empty()) {
    fileClose(handle);
    return SND_ERR_NOBUFFER;
  }
  int size = fileSize(record->fileName);
  if (size > kMaxWaveBytes) {
    fprintf(stderr, "snd: %s is too large (%d bytes)\n", record->fileName, size);
    fileClose(handle);
    return SND_ERR_OPEN;
  }
  uint8_t* block = nullptr;
  int got = 0;
  if (size > 0) {
    block = static_cast<uint8_t*>(memAlloc(size));
    got = fileRead(handle, block, size);
    // A failed read counts as zero bytes, and the parser works with however many bytes arrived.
    if (got < 0) got = 0;
  }
  fileClose(handle);
  SNDWAVE wave = sndParseWave(block, size_t(got));
  // OpenAL copies the samples; an empty buffer still needs a valid pointer.
  static const uint8_t kSilence[4] = {};
  const uint8_t* samples = wave.samples ? wave.samples : kSilence;
  uint32_t buffer = freeBuffers_.back();
  freeBuffers_.pop_back();
  record->bufferId = buffer;
  record->sourceId = SND_NONE;
  alGetError();
  alBufferData(buffer, wave.format, samples, ALsizei(wave.size), ALsizei(wave.frequency));
  // Reads only the upload's error, as the call before it cleared older ones.
  int result = alGetError();
  if (result) {
    // The id goes back to the pool and the name is not mapped, so a later load of this file tries
    // again.
    freeBuffers_.push_back(buffer);
    record->bufferId = SND_NONE;
    fprintf(stderr, "snd: %s does not load (OpenAL error 0x%x)\n", record->fileName, result);
  } else {
    buffersByName_.emplace(key, buffer);
    fprintf(stderr, "snd: %s loaded (%u bytes at %u Hz)\n", record->fileName, wave.size, wave.frequency);
  }
  // Freed only now, because wave.samples points into the block until the upload is done.
  memFree(block);
  return result;
}

// The holder only proves that the file is loaded; the buffer is found through the record's own
// name. The two names must match for the buffer to be shared without reading the file again.
int OpenALAudio::LoadBufferFrom(const snSound* holder, snSound* record) {
  if (holder->bufferId == SND_NONE) return SND_ERR_UNBOUND;
  return LoadBuffer(record);
}

// Takes a source from the pool and sets it up completely before starting it, since a reused source
// still has the settings of its previous sound.
int OpenALAudio::Play(snSound* record) {
  if (record->bufferId == SND_NONE) return SND_ERR_UNBOUND;
  if (freeSources_.empty()) return SND_ERR_NOSOURCE;
  record->sourceId = freeSources_.back();
  freeSources_.pop_back();
  ALuint s = record->sourceId;
  alGetError();
  alSourcei(s, AL_BUFFER, ALint(record->bufferId));
  alSourcei(s, AL_LOOPING, (record->flags & SN_FLAG_LOOP) ? AL_TRUE : AL_FALSE);
  const bool positional = record->flags & SN_FLAG_POSITIONAL;
  // Without the positional flag the position is measured from the listener, so the default origin
  // stays at the listener wherever it moves.
  alSourcei(s, AL_SOURCE_RELATIVE, positional ? AL_FALSE : AL_TRUE);
  // A sound at the listener plays at its full gain whatever its distances.
  alSourcef(s, AL_ROLLOFF_FACTOR, positional ? 1.0f : 0.0f);
  ApplyGain(record, engConfig.volumeMultiplier);
  ApplyPitch(record);
  ApplyPosition(record);
  ApplyVelocity(record);
  ApplyRefDistance(record);
  ApplyMaxDistance(record);
  // Drops any error left by the settings, so the returned code tells only whether the start
  // worked.
  alGetError();
  alSourcePlay(s);
  return alGetError();
}

int OpenALAudio::Stop(snSound* record) {
  if (record->sourceId == SND_NONE) return SND_ERR_UNBOUND;
  if (record->bufferId != SND_NONE) {
    ALint state = 0;
    alGetSourcei(record->sourceId, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) alSourceStop(record->sourceId);
  }
  // A sound that ended by itself still holds its source, so the id is returned whatever the state
  // was.
  freeSources_.push_back(record->sourceId);
  record->sourceId = SND_NONE;
  return SND_OK;
}

// Gives back the source and forgets the buffer id. The buffer itself stays loaded for other
// records of that name.
int OpenALAudio::Release(snSound* record) {
  if (bound(record)) {
    Stop(record);
    record->bufferId = record->sourceId = SND_NONE;
  }
  return SND_OK;
}

bool OpenALAudio::IsPlaying(const snSound* record) const {
  if (!bound(record)) return false;
  ALint state = 0;
  alGetSourcei(record->sourceId, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

int OpenALAudio::ApplyGain(const snSound* record, float masterVolume) {
  if (!bound(record)) return SND_ERR_UNBOUND;
  // Volume 0.5 under a master of 0.8 plays at gain 0.4.
  alSourcef(record->sourceId, AL_GAIN, float(record->volume) * masterVolume);
  return alGetError();
}

int OpenALAudio::ApplyPitch(const snSound* record) {
  if (!bound(record)) return SND_ERR_UNBOUND;
  alSourcef(record->sourceId, AL_PITCH, float(record->pitch));
  return alGetError();
}

int OpenALAudio::ApplyPosition(const snSound* record) {
  if (!bound(record)) return SND_ERR_UNBOUND;
  const double* p = record->position;
  // One NaN component is enough to put the whole sound as far off as a float can express, instead
  // of handing NaN to the mixer.
  if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]))
    alSource3f(record->sourceId, AL_POSITION, FLT_MAX, FLT_MAX, FLT_MAX);
  else
    alSource3f(record->sourceId, AL_POSITION, float(p[0]), float(p[1]), float(p[2]));
  return alGetError();
}

int OpenALAudio::ApplyVelocity(const snSound* record) {
  if (!bound(record)) return SND_ERR_UNBOUND;
  const double* v = record->velocity;
  // An unusable velocity counts as standing still, so the source adds no Doppler shift.
  if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]))
    alSource3f(record->sourceId, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  else
    alSource3f(record->sourceId, AL_VELOCITY, float(v[0]), float(v[1]), float(v[2]));
  return alGetError();
}

int OpenALAudio::ApplyRefDistance(const snSound* record) {
  if (!bound(record)) return SND_ERR_UNBOUND;
  alSourcef(record->sourceId, AL_REFERENCE_DISTANCE, record->refDistance);
  return alGetError();
}

int OpenALAudio::ApplyMaxDistance(const snSound* record) {
  if (!bound(record)) return SND_ERR_UNBOUND;
  alSourcef(record->sourceId, AL_MAX_DISTANCE, record->maxDistance);
  return alGetError();
}

int OpenALAudio::SetListenerPosition(float x, float y, float z) {
  alListener3f(AL_POSITION, x, y, z);
  return alGetError();
}

int OpenALAudio::SetListenerVelocity(float x, float y, float z) {
  alListener3f(AL_VELOCITY, x, y, z);
  return alGetError();
}

int OpenALAudio::SetListenerOrientation(const float at[3], const float up[3]) {
  const ALfloat v[6] = {at[0], at[1], at[2], up[0], up[1], up[2]};
  alListenerfv(AL_ORIENTATION, v);
  return alGetError();
}

// The context must stop being current before it is destroyed, and must be gone before its device
// closes. Clearing both pointers makes a second call harmless, which happens when sndShutdown
// closes and then deletes the object.
void OpenALAudio::Close() {
  if (context_) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
    context_ = nullptr;
  }
  if (device_) {
    alcCloseDevice(static_cast<ALCdevice*>(device_));
    device_ = nullptr;
  }
  freeSources_.clear();
  freeBuffers_.clear();
  buffersByName_.clear();
}

// ---- the module-level layer ------------------------------------------------------------------

namespace {
OpenALAudio* gAudio = nullptr;

int ok(int result) { return result == SND_OK ? 1 : 0; }
}  // namespace

OpenALAudio* sndAudio() { return gAudio; }

// Replaces any earlier object. When Init fails the object stays in place, so the caller must
// follow with sndShutdown, as snInit does. A negative sound limit counts as 0.
int sndInit() {
  delete gAudio;
  int count = engConfig.maxNumberSounds;
  gAudio = new OpenALAudio(count > 0 ? uint32_t(count) : 0u);
  return ok(gAudio->Init());
}

int sndShutdown() {
  if (gAudio) gAudio->Close();
  delete gAudio;
  gAudio = nullptr;
  return 1;
}

int sndLoad(snSound* r) { return gAudio && r ? ok(gAudio->LoadBuffer(r)) : 0; }
int sndLoadFrom(const snSound* c, snSound* r) { return gAudio && c && r ? ok(gAudio->LoadBufferFrom(c, r)) : 0; }
int sndPlay(snSound* r) { return gAudio && r ? ok(gAudio->Play(r)) : 0; }
int sndStop(snSound* r) { return gAudio && r ? ok(gAudio->Stop(r)) : 0; }
int sndRelease(snSound* r) {
  if (gAudio && r) gAudio->Release(r);
  return 1;
}
bool sndIsPlaying(const snSound* r) { return gAudio && r && gAudio->IsPlaying(r); }
// The master volume is read at this moment, so a changed setting reaches a playing sound only when
// its gain is set again.
int sndSetGain(snSound* r) { return gAudio && r ? ok(gAudio->ApplyGain(r, engConfig.volumeMultiplier)) : 0; }
int sndSetPitch(snSound* r) { return gAudio && r ? ok(gAudio->ApplyPitch(r)) : 0; }
int sndSetPosition(snSound* r) { return gAudio && r ? ok(gAudio->ApplyPosition(r)) : 0; }
int sndSetVelocity(snSound* r) { return gAudio && r ? ok(gAudio->ApplyVelocity(r)) : 0; }
int sndSetRefDistance(snSound* r) { return gAudio && r ? ok(gAudio->ApplyRefDistance(r)) : 0; }
int sndSetMaxDistance(snSound* r) { return gAudio && r ? ok(gAudio->ApplyMaxDistance(r)) : 0; }
int sndSetListenerPosition(float x, float y, float z) {
  return gAudio ? ok(gAudio->SetListenerPosition(x, y, z)) : 0;
}
int sndSetListenerVelocity(float x, float y, float z) {
  return gAudio ? ok(gAudio->SetListenerVelocity(x, y, z)) : 0;
}
int sndSetListenerOrientation(const float at[3], const float up[3]) {
  return gAudio && at && up ? ok(gAudio->SetListenerOrientation(at, up)) : 0;
}
// The limit itself is allowed: with a maximum of 32, a count of 32 passes and 33 is too many.
bool sndTooManyVoices(int count) { return count > engConfig.maxNumberSounds; }
