// Reads back an animated GIF, frame by frame, with giflib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  int hundredths = 0;            // how long it is shown
  int disposal = 0;              // what becomes of it after that
  int transparent = -1;          // the index of pixels that leave what was there, or -1
  std::vector<uint8_t> indices;  // width x height colour indices
};

struct GifClip {
  bool valid = false;
  int width = 0, height = 0;
  int background = 0;             // the index the screen starts in
  std::vector<uint32_t> palette;  // the global colours, 0xRRGGBB
  bool loops = false;             // played again and again
  std::vector<GifFrame> frames;
};

GifClip ReadGif(const std::string& path);
// The colour indices of the whole screen while frame `last` is shown, as a viewer
// composes it: each frame laid over what the ones before left (its transparent
// pixels leaving it), then disposed of as the frame says.
std::vector<uint8_t> PictureAfter(const GifClip& clip, std::size_t last);
