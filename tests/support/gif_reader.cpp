/*
 * Decodes a GIF into plain vectors and replays its frames to get the picture a viewer would show.
 * ReadGif copies what it needs out of giflib's structures, so a GifClip outlives the closed file.
 * PictureAfter works on that copy alone.
 */
#include "support/gif_reader.h"

#include <gif_lib.h>

#include <cstring>

GifClip ReadGif(const std::string& path) {
  GifClip clip;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return clip;
  // A file that cannot be decoded, or has no global colour map, gives a clip whose `valid` stays
  // false; the handle is still closed below.
  if (DGifSlurp(gif) == GIF_OK && gif->SColorMap) {
    clip.valid = true;
    clip.width = gif->SWidth;
    clip.height = gif->SHeight;
    clip.background = gif->SBackGroundColor;
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      clip.palette.push_back(static_cast<uint32_t>(c.Red << 16 | c.Green << 8 | c.Blue));
    }
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      // The 0, 0, -1 are the delay, disposal and transparent index of a frame without a graphics
      // control block; the block's values replace them if there is one.
      GifFrame frame{image.ImageDesc.Left, image.ImageDesc.Top, image.ImageDesc.Width,
                     image.ImageDesc.Height, 0, 0, -1, {}};
      frame.indices.assign(image.RasterBits, image.RasterBits + frame.width * frame.height);
      GraphicsControlBlock control{};
      if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
        frame.hundredths = control.DelayTime;
        frame.disposal = control.DisposalMode;
        frame.transparent = control.TransparentColor;
      }
      for (int e = 0; e < image.ExtensionBlockCount; ++e) {
        const ExtensionBlock& block = image.ExtensionBlocks[e];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
          clip.loops = true;
        }
      }
      clip.frames.push_back(std::move(frame));
    }
  }
  DGifCloseFile(gif, &error);
  return clip;
}

std::vector<uint8_t> PictureAfter(const GifClip& clip, std::size_t last) {
  std::vector<uint8_t> picture(static_cast<std::size_t>(clip.width) * clip.height,
                               static_cast<uint8_t>(clip.background));
  std::vector<uint8_t> before;  // what a frame to be restored to the previous picture covered
  // The loop stops at `last` before disposing of it, since that frame is still on show. If `last`
  // is past the end, the final frame is disposed of as well.
  for (std::size_t i = 0; i <= last && i < clip.frames.size(); ++i) {
    const GifFrame& frame = clip.frames[i];
    // Saved before the frame is painted, because afterwards the pixels it covers are gone.
    if (frame.disposal == DISPOSE_PREVIOUS) before = picture;
    for (int y = 0; y < frame.height; ++y) {
      // On a screen 10 wide, a frame at left 2, top 3 starts at index 3 * 10 + 2 = 32.
      uint8_t* row = picture.data() + (frame.top + y) * clip.width + frame.left;
      for (int x = 0; x < frame.width; ++x) {
        const uint8_t index = frame.indices[y * frame.width + x];
        // A `transparent` of -1 equals no 8-bit index, so such a frame paints all its pixels.
        if (index != frame.transparent) row[x] = index;
      }
    }
    if (i == last) break;
    if (frame.disposal == DISPOSE_BACKGROUND) {
      for (int y = 0; y < frame.height; ++y) {
        std::memset(picture.data() + (frame.top + y) * clip.width + frame.left, clip.background,
                    static_cast<std::size_t>(frame.width));
      }
    } else if (frame.disposal == DISPOSE_PREVIOUS) {
      picture = before;
    }
  }
  return picture;
}
