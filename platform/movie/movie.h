// Movie decoding for movie textures: opens a movie file, counts its video samples, and copies
// the picture of any sample, scaled, into a caller's RGBA buffer.
#pragma once

#include <cstdint>

struct MovieDecoder;

// Null when the file is missing, unreadable or has no video stream (a log line says why).
MovieDecoder* movieOpen(const char* path);
void movieClose(MovieDecoder* movie);
// The video picture size; 0 when unknown.
int movieFrameSize(const MovieDecoder* movie, int* width, int* height);
// The number of video samples (counted once at open).
int movieSampleCount(const MovieDecoder* movie);
// The movie's length in milliseconds (0 when unknown).
int64_t movieDurationMs(const MovieDecoder* movie);
// Decodes sample `index` (0-based) and writes it scaled to width x height into rgba (4 bytes a
// pixel: red, green, blue, then 255), the picture's bottom row first. 1, or 0 when the sample
// cannot be decoded (the buffer is then untouched).
int movieCopyFrame(MovieDecoder* movie, int index, uint8_t* rgba, int width, int height);
