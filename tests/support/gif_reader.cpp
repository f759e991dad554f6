#include "support/gif_reader.h"

#include <gif_lib.h>

#include <cstring>

GifClip ReadGif(const std::string& path) {
  GifClip clip;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return clip;
  if (DGifSlurp(gif) == GIF_OK && gif->SColorMap) {
    clip.valid = true;
    clip.width = gif->SWidth;
    clip.height = gif->SHeight;
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      clip.palette.push_back(static_cast<uint32_t>(c.Red << 16 | c.Green << 8 | c.Blue));
    }
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      GifFrame frame{image.ImageDesc.Left, image.ImageDesc.Top, image.ImageDesc.Width,
                     image.ImageDesc.Height, 0, 0, {}};
      frame.indices.assign(image.RasterBits, image.RasterBits + frame.width * frame.height);
      GraphicsControlBlock control{};
      if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
        frame.hundredths = control.DelayTime;
        frame.disposal = control.DisposalMode;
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
  std::vector<uint8_t> picture(static_cast<std::size_t>(clip.width) * clip.height, 0);
  for (std::size_t i = 0; i <= last && i < clip.frames.size(); ++i) {
    const GifFrame& frame = clip.frames[i];
    for (int y = 0; y < frame.height; ++y) {
      std::memcpy(picture.data() + (frame.top + y) * clip.width + frame.left,
                  frame.indices.data() + y * frame.width, static_cast<std::size_t>(frame.width));
    }
  }
  return picture;
}
