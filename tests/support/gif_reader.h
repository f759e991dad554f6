// Reads back an animated GIF, frame by frame, with giflib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  int hundredths = 0;            // how long it is shown
  int disposal = 0;              // what becomes of it after that
  std::vector<uint8_t> indices;  // width x height colour indices
};

struct GifClip {
  bool valid = false;
  int width = 0, height = 0;
  std::vector<uint32_t> palette;  // the global colours, 0xRRGGBB
  bool loops = false;             // played again and again
  std::vector<GifFrame> frames;
};

GifClip ReadGif(const std::string& path);
// The colour indices of the whole screen after the frames up to `last`, laid over each other.
std::vector<uint8_t> PictureAfter(const GifClip& clip, std::size_t last);
