// The window's picture drawn: the frame converted into the renderer's texture, and
// presented whole-factor enlarged or fitted at 4:3 (smoothed by the GPU or the CPU),
// with the band that says the machine stands still in full screen.
#include "hosts/window_screen.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/bitmap_fonts.h"

void WindowScreen::Take(const IndexedFrame& frame) {
  if (smoothOnCpu_) NoteChangedRows(frame);
  frame_.width = frame.width;
  frame_.height = frame.height;
  frame_.indices.assign(frame.indices.begin(), frame.indices.end());
  frame_.palette = frame.palette;
  uploaded_ = false;
  framePending_ = true;
}

// The streaming texture at this size, made anew when it had another; whether it was.
bool WindowScreen::SizeTexture(Extent size) {
  if (texture_ && size == textureSize_) return false;
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STREAMING, size.width, size.height);
  textureSize_ = size;
  return true;
}

// The frame's 16 colours as pixels of the texture's format.
std::array<uint32_t, 16> WindowScreen::Colours() const {
  std::array<uint32_t, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const uint32_t rgb = frame_.palette[i];
    colours[i] = SDL_MapRGB(format_, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                            static_cast<Uint8>(rgb));
  }
  return colours;
}

// The frame into the texture, each screen pixel as a square of factor x
// factor texture pixels: the colours' pixels in the texture's format from
// a table, a row's copies by memcpy. False when there is no texture to show.
bool WindowScreen::Upload(int factor) {
  const int width = frame_.width * factor, height = frame_.height * factor;
  SizeTexture({width, height});
  if (!texture_) return false;
  const std::array<uint32_t, 16> colours = Colours();
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return true;
  // The factor known to the compiler where it is 1 or 2, as it mostly is.
  const auto convert = [&](auto times) {
    const uint8_t* in = frame_.indices.data();
    auto* row = static_cast<uint8_t*>(pixels);
    for (int y = 0; y < frame_.height; ++y, in += frame_.width) {
      auto* out = reinterpret_cast<uint32_t*>(row);
      for (int x = 0; x < frame_.width; ++x, out += times) std::fill_n(out, times, colours[in[x] & 15]);
      for (int copy = 1; copy < times; ++copy) {
        std::memcpy(row + copy * pitch, row, 4 * static_cast<std::size_t>(width));
      }
      row += static_cast<std::ptrdiff_t>(times) * pitch;
    }
  };
  if (factor == 1) {
    convert(std::integral_constant<int, 1>{});
  } else if (factor == 2) {
    convert(std::integral_constant<int, 2>{});
  } else {
    convert(factor);
  }
  SDL_UnlockTexture(texture_);
  uploaded_ = true;
  return true;
}

// Sharp pixels at any size: the screen enlarged by whole factors with hard
// edges, then smoothly shrunk to the picture area, so that only the output
// pixels on an edge between two screen pixels blend them. The renderer's
// blend does it (Smoothed does the same on the CPU).
SDL_Texture* WindowScreen::Enlarged(const Area& area) {
  const Extent factors = WholeFactorsBefore(area, {frame_.width, frame_.height});
  const Extent size{frame_.width * factors.width, frame_.height * factors.height};
  if (!enlarged_ || size != enlargedSize_) {
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                  size.width, size.height);
    enlargedSize_ = size;
    if (!enlarged_) return texture_;
    SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
  }
  if (SDL_SetRenderTarget(renderer_, enlarged_) != 0) return texture_;
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  return enlarged_;
}

// The screen rows that differ from the frame shown before, marked until they
// are drawn; all of them when the screen's size or colours changed.
void WindowScreen::NoteChangedRows(const IndexedFrame& frame) {
  const auto rows = static_cast<std::size_t>(frame.height), width = static_cast<std::size_t>(frame.width);
  if (frame.width != frame_.width || frame.height != frame_.height || frame.palette != frame_.palette ||
      changedRows_.size() != rows) {
    changedRows_.assign(rows, 1);
    return;
  }
  for (std::size_t y = 0; y < rows; ++y) {
    if (std::memcmp(&frame.indices[y * width], &frame_.indices[y * width], width) != 0) changedRows_[y] = 1;
  }
}

// --fit by the CPU: the texture has the picture's size and gets the rows that
// show a changed screen row, so that SDL only copies it.
SDL_Texture* WindowScreen::Smoothed(const Area& area) {
  const Extent size{area.width, area.height};
  const auto rows = static_cast<std::size_t>(frame_.height);
  const bool resized = smooth_.SetSizes({frame_.width, frame_.height}, size);
  if (SizeTexture(size) || resized || changedRows_.size() != rows) changedRows_.assign(rows, 1);
  if (!texture_) return nullptr;
  smooth_.BlendRows(frame_.indices.data(), Colours(), changedRows_);
  // Only the rows written are locked: what a lock hands out need not hold the texture's pixels.
  for (const auto& [first, end] : smooth_.RowsShowing(changedRows_)) {
    const SDL_Rect band{0, first, size.width, end - first};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &band, &pixels, &pitch) != 0) continue;
    for (int row = first; row < end; ++row) {
      smooth_.DrawRow(row, reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) +
                                                      static_cast<std::ptrdiff_t>(row - first) * pitch));
    }
    SDL_UnlockTexture(texture_);
  }
  std::fill(changedRows_.begin(), changedRows_.end(), 0);
  return texture_;
}

void WindowScreen::Redraw() {
  framePending_ = false;
  if (frame_.indices.empty()) return;
  const Area area = Mapping().Picture();
  SDL_Texture* picture = nullptr;
  if (smoothOnCpu_ && !area.Empty()) {
    picture = Smoothed(area);
    if (!picture) return;
  } else if (!smoothOnCpu_) {
    // By whole factors the texture has the picture's size, so that it is only
    // copied; --fit enlarges and shrinks it on the way, and so does a picture
    // shrunk below the screen's size.
    const int factor = options_.Fills() || area.width < frame_.width ? 1 : area.width / frame_.width;
    const Extent size{frame_.width * factor, frame_.height * factor};
    if ((!uploaded_ || textureSize_ != size) && !Upload(factor)) return;
    picture = options_.Fills() ? Enlarged(area) : texture_;
  }
  // Black around the picture; nothing to clear where it covers the output.
  int outputWidth = 0, outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  if (area.x > 0 || area.y > 0 || area.x + area.width < outputWidth || area.y + area.height < outputHeight) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  if (!area.Empty()) {
    const SDL_Rect target{area.x, area.y, area.width, area.height};
    SDL_RenderCopy(renderer_, picture, nullptr, &target);
    if (stopped_ && fullscreen_) DrawStoppedBand(area);
  }
  SDL_RenderPresent(renderer_);
}

// Drawn on the window only, over its copy of the frame: the machine's picture,
// its screenshots and its clip never hold it.
void WindowScreen::DrawStoppedBand(const Area& area) {
  constexpr std::string_view Word = "angehalten";
  // The word a tenth of the picture high, at least as large as the text screen's letters.
  const int dot = std::max(1, area.height / 10 / TextCellHeight);
  const int bandHeight = 2 * TextCellHeight * dot;
  const SDL_Rect band{area.x, area.y + (area.height - bandHeight) / 2, area.width, bandHeight};
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 160);
  const SDL_Rect whole{area.x, area.y, area.width, area.height};
  SDL_RenderFillRect(renderer_, &whole);
  SDL_RenderFillRect(renderer_, &band);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  std::vector<SDL_Rect> dots;
  const int left = area.x + (area.width - static_cast<int>(Word.size()) * TextCellWidth * dot) / 2;
  const int top = band.y + (bandHeight - TextCellHeight * dot) / 2;
  for (std::size_t i = 0; i < Word.size(); ++i) {
    const auto& glyph = Font8x16[static_cast<uint8_t>(Word[i])];
    for (int row = 0; row < TextCellHeight; ++row) {
      for (int column = 0; column < TextCellWidth; ++column) {
        if (glyph[row] & (0x80 >> column)) {
          dots.push_back({left + (static_cast<int>(i) * TextCellWidth + column) * dot, top + row * dot, dot, dot});
        }
      }
    }
  }
  SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
  SDL_RenderFillRects(renderer_, dots.data(), static_cast<int>(dots.size()));
}
