// A movie played frame by frame into a 256 x 256 texture, driven by the game's millisecond clock.
// Movies are loose files "<data folder>/movies/<name>.mov".
#pragma once

struct MovieDecoder;

class MovieTexture {
public:
  MovieTexture();
  virtual ~MovieTexture();
  MovieTexture(const MovieTexture&) = delete;
  MovieTexture& operator=(const MovieTexture&) = delete;

  // False when a movie is already open, the file is missing or unreadable, or the movie has
  // fewer than two video samples.
  bool Open(const char* name);
  // Opens a movie file by its full path (the same checks).
  bool OpenFile(const char* path);
  void Play(int clock);
  void Stop();
  bool IsPlaying() const;
  void Rewind();
  void Update(int clock);
  void Draw(float x1, float y1, float x2, float y2);
  void Idle();

  unsigned GetTextureName() const { return m_texture; }
  int GetCurrentFrame() const { return m_currentFrame; }
  int GetLastFrame() const { return m_lastFrame; }
  int GetFrameMilliseconds() const { return m_msPerFrame; }
  const unsigned char* GetFrameBuffer() const { return m_frame; }

  static constexpr int kSize = 256;

private:
  void decode(int sample);

  bool m_playing = false;
  int m_timeBase = 0;
  unsigned m_texture = 0;
  MovieDecoder* m_movie = nullptr;
  unsigned char* m_frame = nullptr;  // kSize x kSize x 4 bytes
  int m_lastFrame = 0;
  int m_msPerFrame = 0;
  int m_currentFrame = 0;
  int m_decoded = 0;  // the sample in the frame buffer
};
