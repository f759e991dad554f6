// The window's picture: the SDL window and renderer, the frame converted into a
// texture and presented, enlarged by whole factors or fitted, full screen.
#pragma once

#include <SDL.h>

#include <array>
#include <string>
#include <vector>

#include "hosts/hosts.h"
#include "hosts/screen_mapping.h"
#include "hosts/window_screen_smooth.h"
#include "platform/host.h"

class WindowScreen {
 public:
  explicit WindowScreen(const WindowOptions& options) : options_(options) {}
  ~WindowScreen();
  WindowScreen(const WindowScreen&) = delete;
  WindowScreen& operator=(const WindowScreen&) = delete;

  // Connects to the desktop at the first call, showing nothing yet; whether it could,
  // with the reason when not.
  bool Connect(std::string& whyNot);
  // Opens the window at the first call, connecting first; whether it is open, with the
  // reason when not.
  bool Open(std::string& whyNot);
  bool IsOpen() const { return window_ != nullptr; }
  SDL_Window* Window() const { return window_; }
  // Another program destroyed the window: it is left as it is at the end, as SDL's
  // teardown would wait for the X server to unmap a window that is no more.
  void Destroyed() { destroyed_ = true; }

  // Keeps the frame to show; it is converted and shown by PresentPending.
  void Take(const IndexedFrame& frame);
  void PresentPending() {
    if (framePending_) Redraw();
  }
  void Redraw();
  // The window needs its picture again (shown, resized): drawn once by the next
  // PresentPending, however many events asked for it.
  void RedrawLater() { framePending_ = true; }
  bool ShowsPicture() const { return !frame_.indices.empty(); }
  ScreenMapping Mapping() const;

  bool Fullscreen() const { return fullscreen_; }
  void SetFullscreen(bool on);
  // The title (the PC's) says whether the machine stands still, and in full screen,
  // which hides the title, a band over the dimmed picture says so too.
  void ShowStopped(bool stopped, const char* title);

 private:
  void ConnectToDesktop();
  void OpenWindow();
  SDL_Renderer* CreateRenderer();
  void SetIcon();
  bool SizeTexture(Extent size);
  std::array<uint32_t, 16> Colours() const;
  bool Upload(int factor);
  SDL_Texture* Enlarged(const Area& area);
  void NoteChangedRows(const IndexedFrame& frame);
  SDL_Texture* Smoothed(const Area& area);
  void DrawStoppedBand(const Area& area);

  WindowOptions options_;
  std::string openError_;
  bool connected_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Uint32 textureFormat_ = SDL_PIXELFORMAT_RGB888;  // 32 bits a pixel
  SDL_PixelFormat* format_ = nullptr;              // of textureFormat_
  IndexedFrame frame_;      // the picture shown, as the machine gave it
  bool uploaded_ = false;   // whether the texture holds it
  Extent textureSize_;      // the screen's size times the factor it is uploaded at
  bool fullscreen_ = false;
  SDL_Rect windowed_{};  // where the window was before the full screen
  SDL_Texture* enlarged_ = nullptr;  // the screen by whole factors, for --fit
  Extent enlargedSize_;
  // --fit by the CPU, into texture_ at the picture's size, where the renderer
  // is SDL's software one: only the rows that changed since the last drawing.
  bool smoothOnCpu_ = false;
  SmoothPicture smooth_;
  std::vector<uint8_t> changedRows_;  // of the screen, one flag a row
  bool framePending_ = false;
  bool stopped_ = false;  // the machine stands still
  bool destroyed_ = false;
};
