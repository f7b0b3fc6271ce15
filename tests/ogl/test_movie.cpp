// Movie textures with movies made here by the ffmpeg tool.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ogl/movietexture.h"
#include "ogl_fixture.h"
#include "support/tempdir.h"

namespace {

// Makes short movies of solid colour frames in a temporary folder, opens them by bare name and
// plays them with made-up millisecond times, so no test waits on a real clock. The fixture points
// QX3_DATA_DIR at that folder before a movie is opened and unsets it afterwards. Results come from
// the player's frame buffer and, in one test, from the GL texture as well. Everything is skipped
// when the ffmpeg tool is not there.
class Movie : public GLTest {
protected:
  void SetUp() override
  {
    GLTest::SetUp();
    // A skip inside the base SetUp returns from that function alone, so it has to be asked for
    // here before going on.
    if (IsSkipped())
      return;
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "no ffmpeg tool";
    setenv("QX3_DATA_DIR", dir.path().c_str(), 1);
  }
  void TearDown() override
  {
    unsetenv("QX3_DATA_DIR");
    GLTest::TearDown();
  }
  // A movie of solid frames (0xRRGGBB each) at 10 frames a second in movies/<name>.mov.
  bool makeMovie(const std::string& name, const std::vector<uint32_t>& colours)
  {
    std::string folder = dir.path() + "/movies";
    std::system(("mkdir -p '" + folder + "'").c_str());
    for (size_t i = 0; i < colours.size(); i++) {
      std::ofstream f(folder + "/f" + std::to_string(i) + ".ppm", std::ios::binary);
      f << "P6 64 48 255\n";
      for (int p = 0; p < 64 * 48; p++)
        f << char(colours[i] >> 16) << char(colours[i] >> 8) << char(colours[i]);
    }
    // MJPEG is lossy even at this quality, so colours come back slightly changed; near() allows
    // for that.
    std::string cmd = "ffmpeg -loglevel error -y -framerate 10 -i '" + folder + "/f%d.ppm' -c:v mjpeg -q:v 2 '" +
                      folder + "/" + name + ".mov'";
    return std::system(cmd.c_str()) == 0;
  }
  // The red, green and blue of the middle of the frame buffer.
  static uint32_t middle(const MovieTexture& m)
  {
    // The frame buffer is 256 pixels wide with 4 bytes each, whatever the movie's own size: row
    // 128, column 128 starts at byte 131584.
    const unsigned char* p = m.GetFrameBuffer() + (128 * 256 + 128) * 4;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  static void near(uint32_t got, uint32_t want)
  {
    for (int i = 0; i < 3; i++) {
      int a = int((got >> (8 * i)) & 0xFF), b = int((want >> (8 * i)) & 0xFF);
      EXPECT_LE(std::abs(a - b), 24) << std::hex << got << " vs " << want;
    }
  }
  qx3test::TempDir dir;
};

}  // namespace

TEST_F(Movie, ThreeFramesPlayIntoTheTextureAndStop)
{
  ASSERT_TRUE(makeMovie("three", {0xFF0000, 0x00FF00, 0x0000FF}));
  MovieTexture m;
  ASSERT_TRUE(m.Open("three"));
  EXPECT_FALSE(m.Open("three"));  // one movie per player
  EXPECT_EQ(m.GetLastFrame(), 2);
  EXPECT_EQ(m.GetFrameMilliseconds(), 150);
  EXPECT_NE(m.GetTextureName(), 0u);
  near(middle(m), 0xFF0000);
  m.Update(1000);  // stopped: the first frame is sent
  GLint keep = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &keep);
  glBindTexture(GL_TEXTURE_2D, m.GetTextureName());
  std::vector<unsigned char> px(256 * 256 * 3);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(GL_TEXTURE_2D, GLuint(keep));
  near(uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2], 0xFF0000);

  m.Play(1000);
  // With 150 ms a frame and a start at 1000, time 1100 is still in frame 0, 1150 begins frame 1
  // and 1300 frame 2. At 1450 three periods have passed: playing stops and the last frame number
  // stays.
  m.Update(1100);
  EXPECT_EQ(m.GetCurrentFrame(), 0);
  m.Update(1150);
  EXPECT_EQ(m.GetCurrentFrame(), 1);
  near(middle(m), 0x00FF00);
  m.Update(1300);
  EXPECT_EQ(m.GetCurrentFrame(), 2);
  near(middle(m), 0x0000FF);
  EXPECT_TRUE(m.IsPlaying());
  m.Update(1450);
  EXPECT_FALSE(m.IsPlaying());
  EXPECT_EQ(m.GetCurrentFrame(), 2);
  // Play after the end does not restart; Rewind does, and the movie plays again.
  m.Play(2000);
  m.Update(2500);
  EXPECT_FALSE(m.IsPlaying());
  EXPECT_EQ(m.GetCurrentFrame(), 2);
  m.Rewind();
  near(middle(m), 0xFF0000);
  m.Play(3000);
  m.Update(3150);
  near(middle(m), 0x00FF00);
}

TEST_F(Movie, LateUpdateJumpsButDecodesOnlyTheNextSample)
{
  ASSERT_TRUE(makeMovie("four", {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
  MovieTexture m;
  ASSERT_TRUE(m.Open("four"));
  m.Play(0);
  // 330 ms holds two whole periods of 150, so the frame number goes to 2, while the picture is
  // only the second sample, green. Number and picture may differ after a late update.
  m.Update(330);  // two periods late
  EXPECT_EQ(m.GetCurrentFrame(), 2);
  near(middle(m), 0x00FF00);
}

TEST_F(Movie, BadMoviesAreRefused)
{
  // A sound movie of a single frame is refused in the same way as junk.
  ASSERT_TRUE(makeMovie("single", {0x00FF00}));
  dir.write("movies/junk.mov", std::string(4096, 'x'));
  dir.write("movies/empty.mov", "");
  for (const char* name : {"single", "junk", "empty", "missing"}) {
    MovieTexture m;
    EXPECT_FALSE(m.Open(name)) << name;
    EXPECT_EQ(m.GetTextureName(), 0u) << name;
    m.Update(100);  // nothing to do
    m.Draw(0, 0, 1, 1);
  }
  MovieTexture m;
  EXPECT_FALSE(m.Open(nullptr));
}
