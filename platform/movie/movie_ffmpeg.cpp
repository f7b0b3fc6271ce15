// Movie decoding over libavformat, libavcodec and libswscale.
#include "platform/movie/movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>

struct MovieDecoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  int stream = -1;
  int samples = 0;
  int next = 0;  // index of the sample the next decoded frame is
  int64_t durationMs = 0;
};

namespace {

void release(MovieDecoder* m)
{
  sws_freeContext(m->scaler);
  av_frame_free(&m->frame);
  av_packet_free(&m->packet);
  avcodec_free_context(&m->codec);
  avformat_close_input(&m->format);
  delete m;
}

// Back to the first sample with the decoder emptied.
bool rewind(MovieDecoder* m)
{
  if (av_seek_frame(m->format, m->stream, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(m->format, m->stream, 0, 0, 0, 0) < 0)
    return false;
  avcodec_flush_buffers(m->codec);
  m->next = 0;
  return true;
}

// Decodes the next frame into m->frame; false at the end or on an error.
bool decodeNext(MovieDecoder* m)
{
  for (;;) {
    int r = avcodec_receive_frame(m->codec, m->frame);
    if (r == 0) {
      m->next++;
      return true;
    }
    if (r != AVERROR(EAGAIN))
      return false;
    r = av_read_frame(m->format, m->packet);
    if (r < 0) {
      avcodec_send_packet(m->codec, nullptr);  // drain what the decoder holds
      continue;
    }
    if (m->packet->stream_index == m->stream)
      avcodec_send_packet(m->codec, m->packet);
    av_packet_unref(m->packet);
  }
}

}  // namespace

MovieDecoder* movieOpen(const char* path)
{
  if (!path)
    return nullptr;
  av_log_set_level(AV_LOG_FATAL);  // failures are reported by the lines below
  auto* m = new MovieDecoder;
  if (avformat_open_input(&m->format, path, nullptr, nullptr) < 0) {
    printf("Movie %s could not be opened\n", path);
    delete m;
    return nullptr;
  }
  const AVCodec* decoder = nullptr;
  if (avformat_find_stream_info(m->format, nullptr) < 0 ||
      (m->stream = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)) < 0 ||
      !decoder) {
    printf("Movie %s has no video track\n", path);
    release(m);
    return nullptr;
  }
  AVStream* st = m->format->streams[m->stream];
  m->codec = avcodec_alloc_context3(decoder);
  m->packet = av_packet_alloc();
  m->frame = av_frame_alloc();
  if (!m->codec || !m->packet || !m->frame ||
      avcodec_parameters_to_context(m->codec, st->codecpar) < 0 ||
      avcodec_open2(m->codec, decoder, nullptr) < 0) {
    printf("Movie %s: its video cannot be decoded\n", path);
    release(m);
    return nullptr;
  }
  // Count the video samples by reading every packet once.
  while (av_read_frame(m->format, m->packet) >= 0) {
    if (m->packet->stream_index == m->stream)
      m->samples++;
    av_packet_unref(m->packet);
  }
  if (m->format->duration > 0)
    m->durationMs = m->format->duration / (AV_TIME_BASE / 1000);
  else if (st->duration > 0)
    m->durationMs = av_rescale_q(st->duration, st->time_base, AVRational{1, 1000});
  if (!rewind(m)) {
    printf("Movie %s cannot be rewound\n", path);
    release(m);
    return nullptr;
  }
  return m;
}

void movieClose(MovieDecoder* movie)
{
  if (movie)
    release(movie);
}

int movieFrameSize(const MovieDecoder* movie, int* width, int* height)
{
  if (!movie || movie->codec->width <= 0 || movie->codec->height <= 0)
    return 0;
  *width = movie->codec->width;
  *height = movie->codec->height;
  return 1;
}

int movieSampleCount(const MovieDecoder* movie) { return movie ? movie->samples : 0; }

int64_t movieDurationMs(const MovieDecoder* movie) { return movie ? movie->durationMs : 0; }

int movieCopyFrame(MovieDecoder* m, int index, uint8_t* rgba, int width, int height)
{
  if (!m || !rgba || index < 0 || index >= m->samples || width <= 0 || height <= 0)
    return 0;
  // m->frame holds sample next - 1 (none when next is 0); earlier samples need a rewind.
  int last = m->next - 1;
  if (index < last) {
    if (!rewind(m))
      return 0;
    last = -1;
  }
  while (last < index) {
    if (!decodeNext(m))
      return 0;
    last = m->next - 1;
  }
  AVFrame* f = m->frame;
  m->scaler = sws_getCachedContext(m->scaler, f->width, f->height, AVPixelFormat(f->format), width,
                                   height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m->scaler)
    return 0;
  // Bottom row first: write the top picture row at the last buffer row and step upward.
  uint8_t* dst[4] = {rgba + size_t(height - 1) * size_t(width) * 4, nullptr, nullptr, nullptr};
  int stride[4] = {-width * 4, 0, 0, 0};
  sws_scale(m->scaler, f->data, f->linesize, 0, f->height, dst, stride);
  return 1;
}
