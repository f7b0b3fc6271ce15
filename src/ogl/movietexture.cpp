// Movie textures: the decoder's pictures scaled to 256 x 256 and sent as a mip-mapped texture.
#include "ogl/movietexture.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/movie/movie.h"
#include "platform/sys/platform.h"

namespace {

// The texture unit's 2-D binding and switch, put back when the scope ends.
class TextureScope {
public:
  TextureScope()
  {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding_);
    enabled_ = glIsEnabled(GL_TEXTURE_2D);
  }
  ~TextureScope()
  {
    glBindTexture(GL_TEXTURE_2D, GLuint(binding_));
    // Only switching off is needed here: the methods that use this scope turn texturing on
    // themselves, so a unit that was on is still on.
    if (!enabled_)
      glDisable(GL_TEXTURE_2D);
  }

private:
  GLint binding_ = 0;
  GLboolean enabled_ = GL_FALSE;
};

}  // namespace

MovieTexture::MovieTexture()
{
  // If this allocation fails, m_frame stays null and OpenFile refuses every movie.
  m_frame = static_cast<unsigned char*>(calloc(size_t(kSize) * kSize * 4, 1));
}

MovieTexture::~MovieTexture()
{
  movieClose(m_movie);
  free(m_frame);
  // The GL texture goes with its context; it is not deleted here, as a player may outlive it.
}

bool MovieTexture::Open(const char* name)
{
  if (!name)
    return false;
  std::string path = platDataFolder() + "/movies/" + name + ".mov";
  return OpenFile(path.c_str());
}

bool MovieTexture::OpenFile(const char* path)
{
  if (m_movie || !m_frame || !path)
    return false;
  MovieDecoder* movie = movieOpen(path);
  if (!movie)
    return false;
  int samples = movieSampleCount(movie);
  int64_t duration = movieDurationMs(movie);
  if (samples < 2) {
    printf("Movie %s has %d video samples; at least two are needed\n", path, samples);
    movieClose(movie);
    return false;
  }
  // The samples are taken to span one interval fewer than their count: 101 samples over 4000 ms
  // give 40 ms a frame. The check above keeps the divisor from being zero.
  int64_t ms = duration / (samples - 1);
  if (ms <= 0 || ms > 1000000) {
    printf("Movie %s has no usable frame time\n", path);
    movieClose(movie);
    return false;
  }
  // decode tests m_movie and m_lastFrame, so both must be set before the first sample is decoded.
  m_movie = movie;
  m_lastFrame = samples - 1;
  m_msPerFrame = int(ms);
  m_currentFrame = 0;
  decode(0);
  glGenTextures(1, &m_texture);
  return true;
}

void MovieTexture::decode(int sample)
{
  // When the copy fails m_decoded keeps its value, so the next advance in Update asks for the same
  // sample again.
  if (m_movie && m_frame && sample <= m_lastFrame && movieCopyFrame(m_movie, sample, m_frame, kSize, kSize))
    m_decoded = sample;
}

void MovieTexture::Play(int clock)
{
  // The current frame is kept, so playing after Stop resumes where it left off.
  m_timeBase = clock;
  m_playing = true;
}

void MovieTexture::Stop() { m_playing = false; }

bool MovieTexture::IsPlaying() const { return m_playing; }

void MovieTexture::Rewind()
{
  m_playing = false;
  m_currentFrame = 0;
  decode(0);
}

void MovieTexture::Update(int clock)
{
  if (!m_texture)
    return;
  if (m_playing && m_msPerFrame > 0) {
    // With 40 ms a frame, base 1000, clock 1100 and current frame 5, 100 / 40 gives 2 and the
    // target is 7. The base then moves to 1100, or the same time would be counted again.
    int target = (clock - m_timeBase) / m_msPerFrame + m_currentFrame;
    if (target > m_lastFrame) {
      m_playing = false;
      target = m_lastFrame;
    }
    if (target > m_currentFrame) {
      // Only the next sample is decoded, even when the clock jumped several frames ahead.
      decode(m_decoded + 1);
      m_currentFrame = target;
      m_timeBase = clock;
    }
  }
  TextureScope keep;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, m_texture);
  // The upload runs even while stopped, which is how the picture decoded by OpenFile or Rewind
  // reaches the texture.
  gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, m_frame);
}

void MovieTexture::Draw(float x1, float y1, float x2, float y2)
{
  if (!m_texture)
    return;
  TextureScope keep;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, m_texture);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x1, y1);
  glTexCoord2f(1, 0);
  glVertex2f(x2, y1);
  glTexCoord2f(1, 1);
  glVertex2f(x2, y2);
  glTexCoord2f(0, 1);
  glVertex2f(x1, y2);
  glEnd();
}

void MovieTexture::Idle() {}
