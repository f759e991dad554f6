// The real program in a real window, on a private X server: what the window
// shows, pixel for pixel against the headless machine, and the player's keys,
// pointer, clicks and closing the window.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>

#include "hosts/icon.h"
#include "hosts/screen_mapping.h"
#include "menus/menu_column.h"
#include "support/gif_reader.h"
#include "support/program_run.h"
#include "support/x_display.h"

namespace {

using namespace std::chrono_literals;

constexpr auto Patience = 15s;  // generous: CI machines can be slow to start X and SDL

// Screenshots of the maker logo once the program waits for Enter under it (the
// logo's own second has passed), and of the name entry that follows.
const std::string LogoAndNameEntry =
    "wait 3000\nscreenshot logo.png\nkey Enter\nwait 1000\nscreenshot name.png\n";

Image Upscale(const Image& image, int factor) {
  Image scaled{image.width * factor, image.height * factor, {}};
  scaled.rgb.resize(3u * scaled.width * scaled.height);
  for (int y = 0; y < scaled.height; ++y) {
    for (int x = 0; x < scaled.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        scaled.rgb[3u * (y * scaled.width + x) + c] =
            image.rgb[3u * ((y / factor) * image.width + x / factor) + c];
      }
    }
  }
  return scaled;
}

// The picture centred in a black area of the given size.
Image Letterboxed(const Image& image, int width, int height) {
  Image boxed{width, height, std::vector<uint8_t>(3u * width * height, 0)};
  const int left = (width - image.width) / 2, top = (height - image.height) / 2;
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(image.rgb.begin() + 3 * y * image.width, 3 * image.width,
                boxed.rgb.begin() + 3 * ((top + y) * width + left));
  }
  return boxed;
}

struct Placement {
  int x, y, width, height;  // the picture's place in the window
  int factorX, factorY;     // the whole factors it is enlarged by before the smooth scale
};

// Sharp bilinear as a reference: the picture enlarged by whole factors with hard
// edges, then scaled linearly (texel centres, edges clamped) to its place, on black.
Image SharpBilinear(const Image& image, int width, int height, const Placement& at) {
  Image shown{width, height, std::vector<uint8_t>(3u * width * height, 0)};
  const int enlargedWidth = image.width * at.factorX, enlargedHeight = image.height * at.factorY;
  auto taps = [](int out, int size, int enlarged) {
    const double t = std::clamp((out + 0.5) * enlarged / size - 0.5, 0.0, enlarged - 1.0);
    const int first = static_cast<int>(t);
    return std::tuple{first, std::min(first + 1, enlarged - 1), t - first};
  };
  for (int v = 0; v < at.height; ++v) {
    const auto [y0, y1, fy] = taps(v, at.height, enlargedHeight);
    for (int u = 0; u < at.width; ++u) {
      const auto [x0, x1, fx] = taps(u, at.width, enlargedWidth);
      for (int c = 0; c < 3; ++c) {
        auto texel = [&](int x, int y) {
          return double(image.rgb[3u * ((y / at.factorY) * image.width + x / at.factorX) + c]);
        };
        const double top = texel(x0, y0) * (1 - fx) + texel(x1, y0) * fx;
        const double bottom = texel(x0, y1) * (1 - fx) + texel(x1, y1) * fx;
        shown.rgb[3u * ((at.y + v) * width + at.x + u) + c] =
            static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  }
  return shown;
}

// The largest difference of one colour channel between two pictures of one size.
int LargestChannelDifference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) largest = std::max(largest, std::abs(a.rgb[i] - b.rgb[i]));
  return largest;
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::vector<std::string> missing = VirtualDisplay::MissingTools();
    if (!missing.empty()) {
      skipReason_ = "needs " + missing.front() + " (Debian packages xvfb, xdotool, x11-apps, x11-utils)";
      return;
    }
    display_ = std::make_unique<VirtualDisplay>();
    if (!display_->Start()) display_.reset();
  }
  static void TearDownTestSuite() { display_.reset(); }

  void SetUp() override {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    ASSERT_TRUE(display_) << "Xvfb did not start";
    dir_ = MakeTempDir();
  }

  void TearDown() override {
    if (program_ > 0 && !ProgramExitCode(0ms)) {
      ::kill(program_, SIGKILL);
      ProgramExitCode(Patience);
    }
  }

  std::optional<int> ProgramExitCode(std::chrono::milliseconds timeout) {
    const std::optional<int> code = WaitForExit(program_, timeout);
    if (code) program_ = -1;  // reaped
    return code;
  }

  // Starts the program in a window and waits for the window to show.
  unsigned long StartProgram(const std::vector<std::string>& options, const VirtualDisplay& on = *display_) {
    std::vector<std::string> argv = {ZWIRBEL_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    program_ = on.Spawn(argv, OutPath(), dir_ + "/err.txt", dir_);
    const auto window = on.WaitForWindow("Zwirbel", Patience);
    EXPECT_TRUE(window) << "no window; stderr: " << ReadFile(dir_ + "/err.txt");
    return window.value_or(0);
  }

  // Starts the program with its pictures folder (where the screenshot keys save) in `pictures`.
  unsigned long StartProgramWithPictures(const std::string& pictures, const std::vector<std::string>& options) {
    EXPECT_EQ(::setenv("XDG_PICTURES_DIR", pictures.c_str(), 1), 0);
    const unsigned long window = StartProgram(options);
    ::unsetenv("XDG_PICTURES_DIR");
    return window;
  }

  // The name of the picture a screenshot key saved in `pictures`, once stderr tells it;
  // empty when it does not.
  std::string SavedScreenshot(const std::string& pictures) {
    const std::string saved = "zwirbel: screenshot saved as " + pictures + "/Zwirbel/";
    const std::string err = WaitForText(dir_ + "/err.txt", ".png\n") ? ReadFile(dir_ + "/err.txt") : "";
    return err.starts_with(saved) ? err.substr(saved.size(), err.find('\n') - saved.size()) : "";
  }

  void Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(display_->Run(argv).exitCode, 0) << "xdotool " << arguments.front();
  }

  // Polls the window until it shows `expected`, every channel within `tolerance`
  // (above 0 for a smooth scale, whose rounding is the graphics driver's).
  // Rows at the top can be left out of the comparison.
  void ExpectPicture(unsigned long window, Image expected, const std::string& what,
                     int tolerance = 0, int ignoredTopRows = 0) {
    ASSERT_TRUE(expected.Valid()) << what;
    auto blankTop = [ignoredTopRows](Image& image) {
      std::fill_n(image.rgb.begin(), std::min<std::size_t>(image.rgb.size(), 3u * image.width * ignoredTopRows), 0);
    };
    blankTop(expected);
    const auto capture = [&] {
      Image shown = display_->Capture(window);
      blankTop(shown);
      return shown;
    };
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    Image shown = capture();
    while (LargestChannelDifference(shown, expected) > tolerance &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
      shown = capture();
    }
    const int difference = LargestChannelDifference(shown, expected);
    if (difference <= tolerance) return;
    const std::string dump = dir_ + "/shown-" + std::to_string(++dumps_) + ".ppm";
    std::ofstream(dump) << "P6\n" << shown.width << " " << shown.height << "\n255\n"
                        << std::string(shown.rgb.begin(), shown.rgb.end());
    ADD_FAILURE() << what << ": the window shows " << shown.width << " x " << shown.height
                  << ", " << DifferingPixels(shown, expected) << " pixels differ, a channel by up to "
                  << difference << "; it is in " << dump;
  }

  bool WaitForFocus(unsigned long window) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (display_->Run({"xdotool", "getwindowfocus"}).out != std::to_string(window) + "\n") {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  bool WaitForFile(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!std::filesystem::exists(path)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  // Polls until the window has this size.
  bool WaitForSize(unsigned long window, int width, int height) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    for (;;) {
      const Image shown = display_->Capture(window);
      if (shown.width == width && shown.height == height) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
  }

  bool WaitForOutput(const std::string& text) { return WaitForText(OutPath(), text); }

  bool WaitForText(const std::string& path, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (ReadFile(path).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  std::string OutPath() const { return dir_ + "/out.txt"; }

  // Alt+Enter, again and again, in the main menu at scale 1 on the 1280 x 1024
  // X screen: after each, the picture shows whole (in full screen still at scale
  // 1, in black borders) and the host pointer lands on the screen pixel under it.
  void AltEnterTogglesFullScreenAndBack() {
    const ProgramResult headless = RunHeadless(
        LogoAndNameEntry + "type Anna\nkey Enter\nwait 1000\nmove 100 300\nwait 100\n"
        "screenshot menu.png\n");
    const Image menu = ReadPng(headless.dir + "/menu.png");
    const unsigned long window = StartProgram({"--scale", "1"});
    ASSERT_NE(window, 0u);
    const std::string id = std::to_string(window);
    Xdotool({"mousemove", "--window", id, "10", "10"});  // the keys go where the pointer is
    ExpectPicture(window, ReadPng(headless.dir + "/logo.png"), "the logo");
    Xdotool({"key", "Return"});
    ExpectPicture(window, ReadPng(headless.dir + "/name.png"), "the name entry");
    Xdotool({"type", "--delay", "100", "Anna"});
    Xdotool({"key", "Return"});
    for (int toggle = 1; toggle <= 5; ++toggle) {
      const bool full = toggle % 2 == 1;
      const std::string what = (full ? "full screen after " : "window after ") +
                               std::to_string(toggle) + " toggles";
      Xdotool({"key", "alt+Return"});
      ASSERT_TRUE(full ? WaitForSize(window, 1280, 1024) : WaitForSize(window, 640, 480)) << what;
      // Screen pixel (100, 300): 320 columns and 272 rows on, in full screen.
      Xdotool({"mousemove", "--window", id, full ? "420" : "100", full ? "572" : "300"});
      ExpectPicture(window, full ? Letterboxed(menu, 1280, 1024) : menu, what);
    }
  }

  static inline std::unique_ptr<VirtualDisplay> display_;
  static inline std::string skipReason_;
  std::string dir_;
  int dumps_ = 0;
  pid_t program_ = -1;
};

// The display must not reset when its last client leaves (see VirtualDisplay::Start): a
// mark that one client leaves on the root window is still there for the next.
TEST_F(WindowTest, TheDisplayKeepsItsStateWhenItsLastClientLeaves) {
  ASSERT_EQ(display_->Run({"xprop", "-root", "-f", "ZWIRBEL_MARK", "32i", "-set", "ZWIRBEL_MARK", "7"})
                .exitCode, 0);
  std::this_thread::sleep_for(500ms);  // time for the server to see the client go
  EXPECT_EQ(display_->Run({"xprop", "-root", "ZWIRBEL_MARK"}).out, "ZWIRBEL_MARK(INTEGER) = 7\n")
      << "the server reset when its last client left";
}

TEST_F(WindowTest, ShowsWhatTheHeadlessMachineShowsAndTakesKeysPointerAndClicks) {
  const ProgramResult headless = RunHeadless(
      LogoAndNameEntry + "type J\xC3\xBCrgen\nkey Enter\nwait 1000\nmove 100 300\nwait 100\n"
      "screenshot menu.png\n");
  const unsigned long window = StartProgram({"--scale", "1"});
  ASSERT_NE(window, 0u);

  ExpectPicture(window, ReadPng(headless.dir + "/logo.png"), "the maker logo");
  Xdotool({"key", "Return"});
  ExpectPicture(window, ReadPng(headless.dir + "/name.png"), "the name entry");
  // xdotool lends a spare key to a character the keymap lacks, and takes it back
  // after the delay: long enough for a program built with sanitizers to read it.
  Xdotool({"type", "--delay", "200", "J\xC3\xBC"});
  // xdotool turns NumLock on for the keypad's digits: still navigation keys, no text.
  Xdotool({"key", "--delay", "50", "KP_7", "KP_2", "KP_Home"});
  Xdotool({"type", "--delay", "50", "rgen"});
  Xdotool({"key", "Return"});
  Xdotool({"mousemove", "--window", std::to_string(window), "100", "300"});
  ExpectPicture(window, ReadPng(headless.dir + "/menu.png"), "the main menu with the pointer");

  const int endX = (MenuColumnLeft + MenuColumnRight) / 2;
  const int endY = (MenuButtonTop(9) + MenuButtonBottom(9)) / 2;
  Xdotool({"mousemove", "--window", std::to_string(window), std::to_string(endX),
           std::to_string(endY), "click", "1"});
  EXPECT_TRUE(WaitForOutput("Die Rorudivu hofft J\xC3\xBCrgen bald wieder zu sehen."))
      << ReadFile(OutPath());
  Xdotool({"key", "Return"});
  EXPECT_EQ(ProgramExitCode(Patience), 0);
}

// Drawing in the window takes real time but no machine time, so a script played
// into the window applies at the same moments as headless: the tour gives the
// same screenshots, pixel for pixel, the same transcript and the same exit code,
// and the same clip, byte for byte; at --speed 4 too, in a quarter of the time.
// Its clock is the one given (a recording's), so the time played it prints is the
// same at every speed.
TEST_F(WindowTest, PlaysTheTourWithTheHeadlessScreenshotsTranscriptClipAndExitCodeAtEverySpeed) {
  const std::string tour = std::string(ZWIRBEL_SOURCE_DIR) + "/demos/tour.zws";
  const std::string clock = "2024-05-01 12:59:55";  // the tour's 20 s go into the next hour
  const ProgramResult headless = RunZwirbel({"--headless", "--clock", clock, "--script", tour, "--clip", "tour.gif"});
  ASSERT_EQ(headless.exitCode, 0) << headless.err;
  const std::string clip = ReadFile(headless.dir + "/tour.gif");
  ASSERT_FALSE(clip.empty());
  ASSERT_FALSE(ScreenshotNames(headless.dir + "/tour").empty());
  for (const char* speed : {"1", "4"}) {
    SCOPED_TRACE(std::string("--speed ") + speed);
    std::filesystem::remove_all(dir_ + "/tour");
    program_ = display_->Spawn({ZWIRBEL_BINARY, "--scale", "1", "--speed", speed, "--clock", clock, "--script", tour,
                                "--clip", "tour.gif"}, OutPath(), dir_ + "/err.txt", dir_);
    EXPECT_EQ(ProgramExitCode(Patience + 60s), 0) << ReadFile(dir_ + "/err.txt");
    EXPECT_EQ(ReadFile(OutPath()), headless.out);
    EXPECT_EQ(DifferentScreenshots(headless.dir + "/tour", dir_ + "/tour"), std::vector<std::string>{});
    EXPECT_TRUE(ReadFile(dir_ + "/tour.gif") == clip) << "the window's clip differs";
  }
}

// A script in the window is a replay: the player's keys and pointer meanwhile do not
// reach the program (the picture is the headless one), Space pauses it (the title
// says so, and the next line waits) and goes on, 8 speeds it up; when it has ended
// the player plays on from there. The recording holds both, and replays headless to
// the same picture, transcript and exit code; the pictures folder gets nothing.
TEST_F(WindowTest, AReplayKeepsThePlayersInputOutPausesSpeedsUpAndIsTakenOverAtItsEnd) {
  const std::string replayed =
      "wait 1500\nscreenshot paused.png\n" + LogoAndNameEntry + "type Jo\nkey Enter\nwait 2000\nscreenshot menu.png\n";
  const std::string clock = "2024-05-01 12:00:00";
  const ProgramResult headless = RunHeadless(replayed, {"--clock", clock});
  std::ofstream(dir_ + "/replay.zws") << replayed;
  const std::string pictures = dir_ + "/pictures", recording = dir_ + "/session.zws";
  const unsigned long window = StartProgramWithPictures(
      pictures, {"--scale", "1", "--clock", clock, "--script", "replay.zws", "--record", recording});
  ASSERT_NE(window, 0u);
  const std::string id = std::to_string(window);
  Xdotool({"key", "space"});
  EXPECT_EQ(display_->WaitForWindow("Zwirbel (angehalten)", Patience), window);
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/paused.png")) << "machine time went on while paused";
  Xdotool({"key", "space"});
  EXPECT_TRUE(WaitForFile(dir_ + "/paused.png"));
  Xdotool({"key", "8"});
  Xdotool({"key", "x", "Return"});
  Xdotool({"mousemove", "--window", id, "100", "300", "click", "1"});
  ASSERT_TRUE(WaitForFile(dir_ + "/menu.png"));
  EXPECT_EQ(DifferentScreenshots(headless.dir, dir_), std::vector<std::string>{});
  // The replay has ended: the player clicks "Ende" and reads the farewell.
  const int endX = (MenuColumnLeft + MenuColumnRight) / 2;
  const int endY = (MenuButtonTop(9) + MenuButtonBottom(9)) / 2;
  Xdotool({"mousemove", "--window", id, std::to_string(endX), std::to_string(endY), "click", "1"});
  EXPECT_TRUE(WaitForOutput("Die Rorudivu hofft Jo bald wieder zu sehen.")) << ReadFile(OutPath());
  Xdotool({"key", "Return"});
  EXPECT_EQ(ProgramExitCode(Patience), 0) << ReadFile(dir_ + "/err.txt");
  EXPECT_FALSE(std::filesystem::exists(pictures)) << "a replay wrote the pictures folder";

  const ProgramResult replay = RunZwirbel({"--headless", "--clock", clock, "--script", recording});
  EXPECT_EQ(replay.exitCode, 0) << replay.err << ReadFile(recording);
  EXPECT_EQ(replay.out, ReadFile(OutPath()));
  EXPECT_EQ(DifferingPixels(ReadPng(replay.dir + "/menu.png"), ReadPng(headless.dir + "/menu.png")), 0);
}

// A click that changes nothing while the program waits is played in the window as
// headless, and the script goes on to its end instead of standing still.
TEST_F(WindowTest, AClickThatChangesNothingAtAWaitIsPlayedAndTheScriptGoesOn) {
  const std::string script =
      "wait 1200\nkey Enter\nwait 3000\npress left\nwait 100\nmove 348 400\nwait 100\n"
      "click 348 400\nwait 100\nscreenshot after.png\n";
  const ProgramResult headless = RunHeadless(script);
  ASSERT_EQ(headless.exitCode, 3) << headless.err;
  std::ofstream(dir_ + "/click.zws") << script << "close\n";
  program_ = display_->Spawn({ZWIRBEL_BINARY, "--scale", "1", "--script", "click.zws"}, OutPath(),
                             dir_ + "/err.txt", dir_);
  EXPECT_EQ(ProgramExitCode(Patience), 0) << ReadFile(dir_ + "/err.txt");
  ASSERT_FALSE(ScreenshotNames(headless.dir).empty());
  EXPECT_EQ(DifferentScreenshots(headless.dir, dir_), std::vector<std::string>{});
}

// The player's own session: keys, the pointer and PrintScreen, recorded. The
// picture PrintScreen saves is the one the window shows; the recording holds each
// line as soon as it happened; replayed headless, it writes the same picture under
// the same name and gives the same transcript and exit code.
TEST_F(WindowTest, PrintScreenSavesWhatTheWindowShowsAndARecordedSessionReplaysHeadless) {
  const ProgramResult headless = RunHeadless(
      LogoAndNameEntry + "type Jo\nkey Enter\nwait 1000\nmove 100 300\nwait 100\nscreenshot menu.png\n");
  const std::string pictures = dir_ + "/pictures", recording = dir_ + "/session.zws";
  const unsigned long window = StartProgramWithPictures(pictures, {"--scale", "1", "--record", recording});
  ASSERT_NE(window, 0u);
  ExpectPicture(window, ReadPng(headless.dir + "/logo.png"), "the maker logo");
  Xdotool({"key", "Return"});
  ExpectPicture(window, ReadPng(headless.dir + "/name.png"), "the name entry");
  EXPECT_TRUE(ReadFile(recording).ends_with("\nkey Enter\n")) << "written at once";
  Xdotool({"type", "--delay", "50", "Jo"});
  Xdotool({"key", "Return"});
  Xdotool({"mousemove", "--window", std::to_string(window), "100", "300"});
  ExpectPicture(window, ReadPng(headless.dir + "/menu.png"), "the main menu with the pointer");
  Xdotool({"key", "Print"});
  const std::string name = SavedScreenshot(pictures);
  ASSERT_FALSE(name.empty()) << ReadFile(dir_ + "/err.txt");
  ASSERT_TRUE(display_->RequestClose(window));
  EXPECT_EQ(ProgramExitCode(Patience), 0);
  const Image shot = ReadPng(pictures + "/Zwirbel/" + name);
  EXPECT_EQ(DifferingPixels(shot, ReadPng(headless.dir + "/menu.png")), 0) << name;

  const ProgramResult replay = RunZwirbel({"--headless", "--script", recording});
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
  EXPECT_EQ(replay.out, ReadFile(OutPath()));
  EXPECT_EQ(DifferingPixels(ReadPng(replay.dir + "/" + name), shot), 0) << ReadFile(recording);
}

// F12, for desktops that take PrintScreen for their own tool: the same picture, and
// the program never sees the key (the recording, which gets every key the program
// does, holds the screenshot line in its place).
TEST_F(WindowTest, F12SavesWhatTheWindowShowsAndNeverReachesTheProgram) {
  const ProgramResult headless = RunHeadless(LogoAndNameEntry);
  const std::string pictures = dir_ + "/pictures", recording = dir_ + "/session.zws";
  const unsigned long window = StartProgramWithPictures(pictures, {"--scale", "1", "--record", recording});
  ASSERT_NE(window, 0u);
  ExpectPicture(window, ReadPng(headless.dir + "/logo.png"), "the maker logo");
  Xdotool({"key", "F12"});
  const std::string name = SavedScreenshot(pictures);
  ASSERT_FALSE(name.empty()) << ReadFile(dir_ + "/err.txt");
  ASSERT_TRUE(display_->RequestClose(window));
  EXPECT_EQ(ProgramExitCode(Patience), 0);
  EXPECT_EQ(DifferingPixels(ReadPng(pictures + "/Zwirbel/" + name), ReadPng(headless.dir + "/logo.png")), 0);
  const std::string recorded = ReadFile(recording);
  EXPECT_NE(recorded.find("\nscreenshot " + name + "\n"), std::string::npos) << recorded;
  EXPECT_EQ(recorded.find("F12"), std::string::npos) << recorded;
}

// A signal that stops the program in the window, here while it waits for a key
// under the logo, ends it through its normal end: the clip has its end and the
// recording no `close`, and the run ends by that signal.
TEST_F(WindowTest, ASignalEndsTheRunWithAWholeClipAndRecording) {
  const ProgramResult headless = RunHeadless(LogoAndNameEntry);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string recording = dir_ + "/session.zws", clip = dir_ + "/clip.gif";
    const unsigned long window = StartProgram({"--scale", "1", "--record", recording, "--clip", clip});
    ASSERT_NE(window, 0u);
    ExpectPicture(window, ReadPng(headless.dir + "/logo.png"), "the maker logo");
    ::kill(program_, signal);
    EXPECT_EQ(ProgramExitCode(Patience), 128 + signal);
    EXPECT_EQ(ReadFile(dir_ + "/err.txt"), "");
    const GifClip gif = ReadGif(clip);
    ASSERT_TRUE(gif.valid) << "the clip has its end";
    EXPECT_GE(gif.frames.size(), 2u) << "the start-up text and the logo";
    const std::string lines = ReadFile(recording);
    EXPECT_TRUE(lines.starts_with("# Zwirbel") && lines.ends_with("\n")) << lines;
    EXPECT_EQ(lines.find("close"), std::string::npos) << lines;
  }
}

// A stop signal in the start-up second's pause, as soon as the window shows, ends
// the run at once, not when the pause would have ended: well before the rest of
// that second (most of it), which a run that slept on would take.
TEST_F(WindowTest, AStopSignalInTheStartUpSecondEndsTheRunAtOnce) {
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NE(StartProgram({"--scale", "1"}), 0u);
    const auto sent = std::chrono::steady_clock::now();
    ::kill(program_, SIGTERM);
    EXPECT_EQ(ProgramExitCode(Patience), 128 + SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 500ms) << "slept on to the end of the pause";
  }
}

// Too little memory for the window, with the display there, is an internal failure
// (70, one line on stderr), never "no display" (1), under any limit on the address
// space from the least the program loads under (below it, the loader's 127) up.
TEST_F(WindowTest, TooLittleMemoryForTheWindowIsAnInternalFailureNotAMissingDisplay) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs far more address space than any limit tried";
#endif
  std::ofstream(dir_ + "/close.zws") << "close\n";
  const auto runUnder = [&](long kib) {
    const pid_t child = display_->Spawn({"sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec " + ZWIRBEL_BINARY +
                                         " --scale 1 --speed 8 --script close.zws"},
                                        OutPath(), dir_ + "/err.txt", dir_);
    return WaitForExit(child, Patience).value_or(-1);
  };
  long loadable = 8192;
  while (loadable < 1 << 20 && runUnder(loadable) == 127) loadable += 1024;
  ASSERT_LT(loadable, 1 << 20) << "the program could not be loaded under any limit";
  for (long kib = loadable - 1024; kib < loadable + 16384; kib += 256) {
    const int code = runUnder(kib);
    const std::string err = ReadFile(dir_ + "/err.txt");
    EXPECT_TRUE(code == 0 || code == 70 || code == 127) << kib << " KiB: " << code << ", " << err;
    if (code == 70) {
      EXPECT_TRUE(err.starts_with("zwirbel: internal failure: ")) << err;
    }
  }
}

// The X server goes (killed, crashed, the session ended) at different moments of a
// run: the program says so and ends by itself with code 1, its clip (the frames so
// far, then its end) and its recording whole, as on a stop signal. The recording
// replays headless to the same pictures, up to where it ends. A stop signal caught
// as the server goes (a logout) ends it by that signal. Each moment has an X server
// of its own, which it ends.
TEST_F(WindowTest, LosingTheXServerEndsTheRunWithAWholeClipAndRecording) {
  const std::string toTheMenu = "wait 3000\nkey Enter\nwait 1000\ntype Jo\nkey Enter\nwait 1000\n";
  const struct {
    const char* moment;
    std::string script;  // played into the window
    std::string taken;   // the recording holds it once the moment has come; empty: the window shows
    bool crash;          // the server is killed at once, or shuts down
    int signal;          // sent to the program as the server goes; 0: none
  } moments[] = {
      {"in the start-up second", "", "", true, 0},
      {"in the main menu", toTheMenu + "move 100 300\n", "move 100 300\n", false, 0},
      {"while the snake runs", toTheMenu + "click 320 135\nwait 700\nclick 320 215\nwait 700\nkey Right\n",
       "key Right\n", true, 0},
      {"at a logout, in the main menu", toTheMenu + "move 100 300\n", "move 100 300\n", false, SIGHUP},
  };
  for (const auto& [moment, script, taken, crash, signal] : moments) {
    SCOPED_TRACE(moment);
    VirtualDisplay server;
    ASSERT_TRUE(server.Start()) << "Xvfb did not start";
    const std::string recording = dir_ + "/session.zws", clip = dir_ + "/clip.gif";
    std::ofstream(dir_ + "/moment.zws") << script;
    ASSERT_NE(StartProgram({"--scale", "1", "--script", dir_ + "/moment.zws", "--record", recording, "--clip", clip},
                           server), 0u);
    ASSERT_TRUE(taken.empty() || WaitForText(recording, taken)) << ReadFile(recording);
    // Stopped meanwhile, the program takes the signal first when it goes on.
    if (signal != 0) ::kill(program_, SIGSTOP);
    server.EndServer(crash);
    if (signal != 0) {
      ::kill(program_, signal);
      ::kill(program_, SIGCONT);
    }
    const std::optional<int> code = ProgramExitCode(Patience);
    if (!code) {
      ::kill(program_, SIGKILL);
      ProgramExitCode(Patience);
      ADD_FAILURE() << "still running " << Patience.count() << " s after the server went";
      continue;
    }
    EXPECT_EQ(*code, signal != 0 ? 128 + signal : 1) << "the code of no display, or of the signal";
    EXPECT_EQ(ReadFile(dir_ + "/err.txt"), "zwirbel: lost the connection to the X server " + server.Name() + "\n");
    const std::string lines = ReadFile(recording);
    EXPECT_TRUE(lines.starts_with("# Zwirbel") && lines.ends_with("\n")) << lines;
    EXPECT_EQ(lines.find("close"), std::string::npos) << lines;
    const GifClip shown = ReadGif(clip);
    ASSERT_TRUE(shown.valid) << "the clip has its end";
    const ProgramResult replay = RunZwirbel({"--headless", "--script", recording, "--clip", "replay.gif"});
    EXPECT_EQ(replay.exitCode, 3) << "the recording ends as the program waits; " << replay.err;
    EXPECT_EQ(replay.out, ReadFile(OutPath()));
    const GifClip replayed = ReadGif(replay.dir + "/replay.gif");
    ASSERT_GE(replayed.frames.size(), shown.frames.size());
    EXPECT_EQ(PictureAfter(shown, shown.frames.size() - 1), PictureAfter(replayed, shown.frames.size() - 1))
        << "the last picture shown";
  }
}

// In the window a screenshot that cannot be written only warns; the player's run is fine.
TEST_F(WindowTest, AScreenshotThatCannotBeWrittenOnlyWarns) {
  std::filesystem::create_directory(dir_ + "/folder");
  std::ofstream(dir_ + "/shots.zws") << "wait 1100\nscreenshot folder\nscreenshot b.png\nclose\n";
  program_ = display_->Spawn({ZWIRBEL_BINARY, "--scale", "1", "--script", dir_ + "/shots.zws"},
                             OutPath(), dir_ + "/err.txt", dir_);
  EXPECT_EQ(ProgramExitCode(Patience), 0);
  EXPECT_EQ(ReadFile(dir_ + "/err.txt"), "zwirbel: screenshot folder: Is a directory\n");
  EXPECT_TRUE(ReadPng(dir_ + "/b.png").Valid());
}

// A game played in the window with the player's real timing, recorded and clipped:
// its replay headless shows the same pictures at the same machine times, so the two
// clips are the same file, byte for byte.
TEST_F(WindowTest, AGameRecordedInTheWindowReplaysHeadlessToTheSameClip) {
  const ProgramResult headless = RunHeadless(
      LogoAndNameEntry + "type Jo\nkey Enter\nwait 1000\nscreenshot menu.png\nclick 320 135\nwait 700\n"
      "click 320 215\nwait 700\nscreenshot play.png\n");
  const std::string recording = dir_ + "/session.zws";
  const unsigned long window =
      StartProgram({"--scale", "1", "--record", recording, "--clip", dir_ + "/window.gif"});
  ASSERT_NE(window, 0u);
  ExpectPicture(window, ReadPng(headless.dir + "/logo.png"), "the maker logo");
  Xdotool({"key", "Return"});
  ExpectPicture(window, ReadPng(headless.dir + "/name.png"), "the name entry");
  Xdotool({"type", "--delay", "50", "Jo"});
  Xdotool({"key", "Return"});
  ExpectPicture(window, ReadPng(headless.dir + "/menu.png"), "the main menu");
  const std::string id = std::to_string(window);
  Xdotool({"mousemove", "--window", id, "320", "135", "click", "1"});
  std::this_thread::sleep_for(700ms);
  Xdotool({"mousemove", "--window", id, "320", "215", "click", "1"});
  ExpectPicture(window, ReadPng(headless.dir + "/play.png"), "the snake at its start");
  // Keys in the snake's pauses, with whatever timing the machine gives them.
  for (const char* key : {"Right", "Down", "Left", "Up", "Right"}) {
    Xdotool({"key", key});
    std::this_thread::sleep_for(350ms);
  }
  Xdotool({"key", "F10"});
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(display_->RequestClose(window));
  EXPECT_EQ(ProgramExitCode(Patience), 0);

  const ProgramResult replay = RunZwirbel({"--headless", "--script", recording, "--clip", "replay.gif"});
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
  EXPECT_EQ(replay.out, ReadFile(OutPath()));
  const std::string clip = ReadFile(dir_ + "/window.gif");
  ASSERT_FALSE(clip.empty());
  EXPECT_TRUE(ReadFile(replay.dir + "/replay.gif") == clip) << ReadFile(recording);
}

TEST_F(WindowTest, ScalesByWholeFactorsAndKeepsTheAspectWhenResized) {
  const ProgramResult headless = RunHeadless(LogoAndNameEntry);
  const Image logo = ReadPng(headless.dir + "/logo.png");
  ASSERT_TRUE(logo.Valid());
  const unsigned long window = StartProgram({"--scale", "2"});
  ASSERT_NE(window, 0u);
  ExpectPicture(window, Upscale(logo, 2), "scale 2");
  Xdotool({"windowsize", std::to_string(window), "1000", "700"});
  ExpectPicture(window, Letterboxed(logo, 1000, 700), "resized to 1000 x 700");
  Xdotool({"windowsize", std::to_string(window), "1280", "980"});
  ExpectPicture(window, Letterboxed(Upscale(logo, 2), 1280, 980), "resized to 1280 x 980");
}

// Filled, the default, at sizes that are whole multiples and sizes that are not, in graphics
// and in text mode, and a click that lands where the fitted picture shows it.
TEST_F(WindowTest, FitFillsTheWindowAt4To3WithSharpPixels) {
  const ProgramResult headless = RunHeadless(
      LogoAndNameEntry + "type Anna\nkey Enter\nwait 1000\nmove 320 455\nwait 100\n"
      "screenshot menu.png\nclick 320 455\nwait 500\nscreenshot farewell.png\n");
  const Image logo = ReadPng(headless.dir + "/logo.png");
  const Image farewell = ReadPng(headless.dir + "/farewell.png");
  ASSERT_TRUE(logo.Valid() && farewell.Valid());
  ASSERT_EQ(farewell.height, 400) << "the farewell is in text mode";
  const unsigned long window = StartProgram({});
  ASSERT_NE(window, 0u);
  const std::string id = std::to_string(window);
  // Rounding in the graphics driver's blend: a few levels of 255.
  constexpr int Rounding = 3;

  Xdotool({"windowmove", id, "0", "0"});  // all of it on the X screen, where xwd sees it
  Xdotool({"windowsize", id, "640", "480"});
  ExpectPicture(window, logo, "640 x 480: the screen itself");
  Xdotool({"windowsize", id, "1280", "1024"});
  ExpectPicture(window, Letterboxed(Upscale(logo, 2), 1280, 1024), "1280 x 1024: exactly twice");
  Xdotool({"windowsize", id, "1000", "700"});
  const Placement in1000x700{33, 0, 933, 700, 2, 2};  // text mode too: 2 x 2 reach 933 x 700
  ExpectPicture(window, SharpBilinear(logo, 1000, 700, in1000x700), "1000 x 700", Rounding);
  Xdotool({"key", "Return"});
  ExpectPicture(window, SharpBilinear(ReadPng(headless.dir + "/name.png"), 1000, 700, in1000x700),
                "the name entry at 1000 x 700", Rounding);
  Xdotool({"type", "--delay", "100", "Anna"});
  Xdotool({"key", "Return"});
  // "Ende" at screen (320, 455) is at (500, 664) in the fitted window.
  Xdotool({"mousemove", "--window", id, "500", "664"});
  ExpectPicture(window, SharpBilinear(ReadPng(headless.dir + "/menu.png"), 1000, 700, in1000x700),
                "the main menu, the pointer on Ende", Rounding);
  Xdotool({"click", "1"});
  ASSERT_TRUE(WaitForOutput("Die Rorudivu hofft Anna bald wieder zu sehen.")) << ReadFile(OutPath());
  // The farewell's first text row says how long was played by the host's clock,
  // which the headless run cannot share (a minute may begin during one run and
  // not the other): left out, with the blended row below it.
  ExpectPicture(window, SharpBilinear(farewell, 1000, 700, in1000x700),
                "text mode at 4:3 in 1000 x 700", Rounding, 16 * 700 / 400 + 2);
  Xdotool({"windowsize", id, "1280", "1024"});
  ExpectPicture(window, SharpBilinear(farewell, 1280, 1024, {0, 32, 1280, 960, 2, 3}),
                "text mode at 4:3 in 1280 x 1024", Rounding, 32 + 16 * 960 / 400 + 2);
  Xdotool({"key", "Return"});
  EXPECT_EQ(ProgramExitCode(Patience), 0);
}

// This X server offers no graphics card, so the filled picture goes to SDL's software
// renderer, which smooths on the CPU: the same pictures as OpenGL's (Mesa's,
// chosen through SDL_RENDER_DRIVER), within the rounding of the blends, at odd
// sizes, smaller than the screen, and in text mode in full screen.
TEST_F(WindowTest, FitWithoutAGraphicsCardShowsWhatOpenGlShows) {
  const std::string toMenu =
      "wait 3000\nkey Enter\nwait 1000\ntype Anna\nkey Enter\nwait 1000\nmove 320 455\nwait 100\n";
  const std::string menuToFarewell = "click 320 455\nwait 500\n";
  const ProgramResult headless =
      RunHeadless(toMenu + "screenshot menu.png\n" + menuToFarewell + "screenshot farewell.png\n");
  const Image menu = ReadPng(headless.dir + "/menu.png");
  const Image farewell = ReadPng(headless.dir + "/farewell.png");
  ASSERT_TRUE(menu.Valid() && farewell.Valid());
  std::ofstream(dir_ + "/menu.zws") << toMenu;
  std::ofstream(dir_ + "/farewell.zws") << toMenu << menuToFarewell;
  // Off every window but the full screen, so that no pointer event moves the program's pointer.
  Xdotool({"mousemove", "1279", "1023"});
  const Extent sizes[] = {{853, 631}, {1000, 700}, {1279, 961}, {500, 377}, {641, 481}};
  constexpr Extent FullScreen{1280, 1024};
  // The farewell's first text row tells the minutes played by the host's clock:
  // left out, with the blended row below it.
  constexpr int PlayedRows = 32 + 16 * 960 / 400 + 2;
  std::vector<Image> openGl;  // each picture once it is within its rounding of the exact blend
  for (const bool cpu : {false, true}) {
    const std::string how = cpu ? " by the CPU" : " by OpenGL";
    std::size_t next = 0;
    const auto start = [&](const std::vector<std::string>& options) {
      if (!cpu) {
        EXPECT_EQ(::setenv("SDL_RENDER_DRIVER", "opengl", 1), 0);
      }
      const unsigned long window = StartProgram(options);
      ::unsetenv("SDL_RENDER_DRIVER");
      return window;
    };
    const auto expect = [&](unsigned long window, const Image& screen, Extent size, const std::string& what,
                            int ignoredTopRows) {
      if (cpu) {
        ExpectPicture(window, openGl[next++], what + how, 2, ignoredTopRows);
        return;
      }
      const Area at = PictureArea(size, {screen.width, screen.height}, Scaling::Fit);
      const Extent factors = WholeFactorsBefore(at, {screen.width, screen.height});
      const Placement placement{at.x, at.y, at.width, at.height, factors.width, factors.height};
      ExpectPicture(window, SharpBilinear(screen, size.width, size.height, placement), what + how, 3,
                    ignoredTopRows);
      openGl.push_back(display_->Capture(window));
    };
    const auto end = [&](unsigned long window) {
      ASSERT_TRUE(display_->RequestClose(window));
      EXPECT_EQ(ProgramExitCode(Patience), 0);
    };

    const unsigned long window = start({"--script", "menu.zws"});
    ASSERT_NE(window, 0u);
    const std::string id = std::to_string(window);
    Xdotool({"windowmove", id, "0", "0"});  // all of it on the X screen, where xwd sees it
    for (const Extent size : sizes) {
      Xdotool({"windowsize", id, std::to_string(size.width), std::to_string(size.height)});
      expect(window, menu, size, "the main menu at " + std::to_string(size.width) + " x " +
                                     std::to_string(size.height), 0);
    }
    end(window);

    const unsigned long fullScreen = start({"--fullscreen", "--script", "farewell.zws"});
    ASSERT_NE(fullScreen, 0u);
    ASSERT_TRUE(WaitForSize(fullScreen, FullScreen.width, FullScreen.height));
    expect(fullScreen, farewell, FullScreen, "text mode in full screen", PlayedRows);
    end(fullScreen);
  }
}

// Whether the process has loaded OpenGL (libGL, libGLX, libEGL; not Mesa's
// driver alone, which the leak check may load ahead of the program).
bool LoadsOpenGl(pid_t process) {
  const std::string maps = ReadFile("/proc/" + std::to_string(process) + "/maps");
  return maps.find("/libGL") != std::string::npos || maps.find("/libEGL") != std::string::npos;
}

// Where OpenGL would be drawn by the CPU, the filled picture never loads it: it would cost a
// game many times what SDL's software renderer does. Told to take OpenGL
// (SDL_RENDER_DRIVER), the program loads it, so the check sees it.
TEST_F(WindowTest, FitWithoutAGraphicsCardDrawsWithoutOpenGl) {
  for (const bool told : {false, true}) {
    if (told) {
      ASSERT_EQ(::setenv("SDL_RENDER_DRIVER", "opengl", 1), 0);
    }
    const unsigned long window = StartProgram({});
    ::unsetenv("SDL_RENDER_DRIVER");
    ASSERT_NE(window, 0u);
    EXPECT_EQ(LoadsOpenGl(program_), told) << (told ? "told to take OpenGL" : "left to choose");
    ASSERT_TRUE(display_->RequestClose(window));
    EXPECT_EQ(ProgramExitCode(Patience), 0);
  }
}

// Where a window's picture lies: the smallest rectangle holding every pixel that is not black.
Area NonBlackArea(const Image& shown) {
  int left = shown.width, top = shown.height, right = -1, bottom = -1;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const auto* pixel = &shown.rgb[3u * (y * shown.width + x)];
      if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? Area{} : Area{left, top, right - left + 1, bottom - top + 1};
}

// On laptops' desktops (1366 x 768, 1280 x 720) and a full HD one (1920 x 1080), with a
// window manager, the play screen, whose frame is blue to its edges: with no
// --scale the picture fills the window at 4:3 as it opens, maximized and in full
// screen, the window as large as the desktop leaves room for; --scale 1 keeps
// each pixel one pixel in all three, in black borders.
TEST_F(WindowTest, FillsTheWindowAsItOpensMaximizedAndInFullScreen) {
  if (!VirtualDisplay::OnPath("openbox")) GTEST_SKIP() << "needs openbox";
  std::ofstream(dir_ + "/play.zws") << "wait 2500\nkey Enter\nwait 500\ntype Anna\nkey Enter\nwait 500\n"
                                       "click 320 135\nwait 500\nclick 320 135\n";
  const struct {
    std::string size;
    Extent desktop;
    Extent leastOpening;  // the filled picture as the window opens, at least
    Extent fullScreen;    // the filled picture in full screen
  } desktops[] = {
      {"1366x768", {1366, 768}, {900, 675}, {1024, 768}},
      {"1280x720", {1280, 720}, {850, 638}, {960, 720}},  // 1920 x 1080 at 150 %
      {"1920x1080", {1920, 1080}, {1280, 960}, {1440, 1080}},
  };
  constexpr Extent Screen{640, 480};
  for (const auto& [size, desktop, leastOpening, fullScreen] : desktops) {
    VirtualDisplay on;
    ASSERT_TRUE(on.Start(size) && on.StartWindowManager()) << size;
    for (const bool fills : {true, false}) {
      const std::string how = size + (fills ? ", filled" : ", --scale 1");
      std::vector<std::string> options = {"--script", dir_ + "/play.zws"};
      if (!fills) options.insert(options.end(), {"--scale", "1"});
      const unsigned long window = StartProgram(options, on);
      ASSERT_NE(window, 0u) << how;
      // Polls until the picture lies where it should in the window as it is
      // then; the window's size when it does.
      const auto expectPicture = [&](const std::string& state, auto sizeIsRight) {
        Area expected, shown;
        Extent windowSize;
        const auto deadline = std::chrono::steady_clock::now() + Patience;
        do {
          const Image captured = on.Capture(window);
          windowSize = {captured.width, captured.height};
          expected = PictureArea(windowSize, Screen, fills ? Scaling::Fit : Scaling::WholeFactor, fills ? 0 : 1);
          shown = NonBlackArea(captured);
          if (shown == expected && sizeIsRight(windowSize)) return windowSize;
          std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << how << ", " << state << ": in a window of " << windowSize.width << " x "
                      << windowSize.height << " the picture is " << shown.width << " x " << shown.height
                      << " at (" << shown.x << ", " << shown.y << "), not " << expected.width << " x "
                      << expected.height << " at (" << expected.x << ", " << expected.y << ")";
        return windowSize;
      };
      const Extent opened = expectPicture("as it opens", [](Extent) { return true; });
      const Area openedPicture = PictureArea(opened, Screen, Scaling::Fit);
      if (fills) {
        EXPECT_GE(openedPicture.width, leastOpening.width) << how;
        EXPECT_GE(openedPicture.height, leastOpening.height) << how;
      } else {
        EXPECT_EQ(opened, Screen) << how;
      }
      EXPECT_TRUE(opened.width < desktop.width && opened.height < desktop.height)
          << how << ": the window with its frame fits the desktop";

      ASSERT_TRUE(on.Maximize(window));
      const Extent maximized = expectPicture("maximized", [&](Extent now) {
        return now.width > opened.width && now.height > opened.height;
      });
      if (fills) {
        EXPECT_EQ(PictureArea(maximized, Screen, Scaling::Fit).height, maximized.height) << how;
      }

      on.Run({"xdotool", "mousemove", "--window", std::to_string(window), "10", "10"});
      on.Run({"xdotool", "key", "alt+Return"});
      expectPicture("in full screen", [&](Extent now) { return now == desktop; });
      if (fills) {
        EXPECT_EQ(PictureArea(desktop, Screen, Scaling::Fit), (Area{(desktop.width - fullScreen.width) / 2, 0,
                                                                    fullScreen.width, fullScreen.height}));
      }
      ASSERT_TRUE(on.RequestClose(window));
      EXPECT_EQ(ProgramExitCode(Patience), 0) << how;
    }
  }
}

TEST_F(WindowTest, AltEnterWithoutAWindowManagerKeepsPictureAndPointerRight) {
  AltEnterTogglesFullScreenAndBack();
}

// The same desktop with a window manager (openbox) that puts windows in full screen.
class WindowManagerTest : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    if (!display_) return;
    if (!VirtualDisplay::OnPath("openbox") || !VirtualDisplay::OnPath("xev")) {
      skipReason_ = "needs openbox and xev (Debian packages openbox, x11-utils)";
    } else if (!display_->StartWindowManager()) {
      display_.reset();
    }
  }
};

TEST_F(WindowManagerTest, AltEnterKeepsPictureAndPointerRight) { AltEnterTogglesFullScreenAndBack(); }

// Another program's window takes the focus: the machine stands still, so a
// script line 4 s of machine time ahead stays undone however long the player
// is away, and is done once the focus is back. With --no-pause it is done
// meanwhile.
TEST_F(WindowManagerTest, StandsStillWhileAnotherWindowHasTheFocus) {
  for (const bool pause : {true, false}) {
    SCOPED_TRACE(pause ? "pausing" : "--no-pause");
    const std::string name = pause ? "paused.png" : "unpaused.png", shot = dir_ + "/" + name;
    {
      std::ofstream(dir_ + "/due.zws") << "wait 4000\nscreenshot " << name << "\n";
    }
    std::vector<std::string> options = {"--scale", "1", "--script", dir_ + "/due.zws"};
    if (!pause) options.push_back("--no-pause");
    const unsigned long window = StartProgram(options);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForFocus(window)) << "the window manager gives the new window the focus";
    const pid_t other = display_->Spawn({"xev", "-name", "Other"}, "/dev/null", "/dev/null");
    const auto otherWindow = display_->WaitForWindow("Other", Patience);
    ASSERT_TRUE(otherWindow);
    Xdotool({"windowactivate", "--sync", std::to_string(*otherWindow)});
    if (pause) {
      EXPECT_EQ(display_->WaitForWindow("Zwirbel (angehalten)", Patience), window);
      ASSERT_FALSE(std::filesystem::exists(shot)) << "stopped only after 4 s: too slow to tell";
      std::this_thread::sleep_for(5s);
      EXPECT_FALSE(std::filesystem::exists(shot)) << "machine time went on while away";
      Xdotool({"windowactivate", "--sync", std::to_string(window)});
      EXPECT_EQ(display_->WaitForWindow("Zwirbel", Patience), window);
    }
    EXPECT_TRUE(WaitForFile(shot)) << "the line after the wait";
    ::kill(other, SIGTERM);
    WaitForExit(other, Patience);
    ASSERT_TRUE(display_->RequestClose(window));
    EXPECT_EQ(ProgramExitCode(Patience), 0);
  }
}

// Full screen hides the title: while the machine stands still there, the window dims
// its copy of the picture and says "angehalten" in a band across its middle. That is
// the window's own: F12 meanwhile saves the logo as it is, the clip holds the
// pictures a headless run holds, and the picture is whole again with the focus.
TEST_F(WindowManagerTest, StandingStillInFullScreenShowsABandThatOnlyTheWindowHolds) {
  const ProgramResult headless = RunHeadless("wait 3000\nscreenshot logo.png\nclose\n", {"--clip", "clip.gif"});
  const Image logo = ReadPng(headless.dir + "/logo.png");
  ASSERT_TRUE(logo.Valid());
  const Image full = Letterboxed(Upscale(logo, 2), 1280, 1024);
  const std::string pictures = dir_ + "/pictures";
  const unsigned long window =
      StartProgramWithPictures(pictures, {"--scale", "2", "--fullscreen", "--clip", dir_ + "/clip.gif"});
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitForFocus(window));
  ExpectPicture(window, full, "the logo in full screen");
  // The other window in the lower right corner, clear of the rows looked at.
  const pid_t other = display_->Spawn({"xev", "-name", "Other", "-geometry", "50x50-0-0"}, "/dev/null", "/dev/null");
  const auto otherWindow = display_->WaitForWindow("Other", Patience);
  ASSERT_TRUE(otherWindow);
  Xdotool({"windowactivate", "--sync", std::to_string(*otherWindow)});
  ASSERT_EQ(display_->WaitForWindow("Zwirbel (angehalten)", Patience), window);

  // Rows 32 to 799: white only in the word, every other pixel darker than the logo's.
  const auto stoppedLooks = [&](const Image& shown, int& white, int& notDimmed) {
    white = 0;
    notDimmed = 1;
    if (shown.width != full.width || shown.height != full.height) return;
    notDimmed = 0;
    for (int y = 32; y < 800; ++y) {
      for (int x = 0; x < 1280; ++x) {
        const uint32_t was = full.At(x, y), is = shown.At(x, y);
        if (is == 0xFFFFFF) {
          white += y >= 512 - 64 && y < 512 + 64;
        } else {
          for (int shift : {0, 8, 16}) notDimmed += ((is >> shift) & 255) > ((was >> shift) & 255) / 2 + 1;
        }
      }
    }
  };
  int white = 0, notDimmed = 0;
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  do {
    stoppedLooks(display_->Capture(window), white, notDimmed);
  } while ((white == 0 || notDimmed > 0) && std::chrono::steady_clock::now() < deadline);
  EXPECT_GT(white, 500) << "the word in the band";
  EXPECT_EQ(notDimmed, 0) << "the picture dimmed";

  Xdotool({"key", "--window", std::to_string(window), "F12"});
  const std::string name = SavedScreenshot(pictures);
  ASSERT_FALSE(name.empty()) << ReadFile(dir_ + "/err.txt");
  EXPECT_EQ(DifferingPixels(ReadPng(pictures + "/Zwirbel/" + name), logo), 0) << "F12 while standing still";

  Xdotool({"windowactivate", "--sync", std::to_string(window)});
  EXPECT_EQ(display_->WaitForWindow("Zwirbel", Patience), window);
  ::kill(other, SIGTERM);
  WaitForExit(other, Patience);
  ExpectPicture(window, full, "the logo whole again");
  ASSERT_TRUE(display_->RequestClose(window));
  EXPECT_EQ(ProgramExitCode(Patience), 0);
  const GifClip ours = ReadGif(dir_ + "/clip.gif"), theirs = ReadGif(headless.dir + "/clip.gif");
  ASSERT_EQ(ours.frames.size(), theirs.frames.size());
  for (std::size_t i = 0; i < ours.frames.size(); ++i) {
    EXPECT_TRUE(PictureAfter(ours, i) == PictureAfter(theirs, i)) << "frame " << i;
  }
}

// Under a window manager, which has put a frame around the window, another client
// destroys it (as `xdotool windowclose` does): the program ends as when the window
// is closed, with code 0, `close` recorded and the clip whole, round after round
// (SDL's teardown waited for an unmapping that never came, in most rounds).
TEST_F(WindowManagerTest, AWindowDestroyedByAnotherClientEndsTheRunWithItsOutputsWhole) {
  const ProgramResult headless = RunHeadless(LogoAndNameEntry);
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string recording = dir_ + "/session.zws", clip = dir_ + "/clip.gif";
    const unsigned long window = StartProgram({"--scale", "1", "--record", recording, "--clip", clip});
    ASSERT_NE(window, 0u);
    ExpectPicture(window, ReadPng(headless.dir + "/logo.png"), "the maker logo");
    Xdotool({"windowclose", std::to_string(window)});
    ASSERT_EQ(ProgramExitCode(Patience), 0) << "still running: " << ReadFile(dir_ + "/err.txt");
    EXPECT_EQ(ReadFile(dir_ + "/err.txt"), "");
    EXPECT_TRUE(ReadFile(recording).ends_with("\nclose\n")) << ReadFile(recording);
    EXPECT_TRUE(ReadGif(clip).valid);
  }
}

// A busy desktop: the window unmapped, resized, mapped again and moved, round after
// round, faster than the window manager settles its frame. The program goes on, says
// nothing of it, and ends as usual when closed.
TEST_F(WindowManagerTest, SurvivesBeingUnmappedResizedRemappedAndMovedInQuickRounds) {
  const unsigned long window = StartProgram({"--scale", "1"});
  ASSERT_NE(window, 0u);
  const std::string id = std::to_string(window);
  for (int round = 0; round < 300 && !ProgramExitCode(0ms); ++round) {
    const std::string x = std::to_string(round % 400), y = std::to_string(round % 300);
    display_->Run({"xdotool", "windowunmap", id, "windowsize", id, "300", "200", "windowmap", id,
                   "windowmove", id, x, y, "windowsize", id, "700", "500", "windowmove", id, y, x});
  }
  ASSERT_EQ(ProgramExitCode(0ms), std::nullopt) << ReadFile(dir_ + "/err.txt");
  ASSERT_TRUE(display_->RequestClose(window));
  EXPECT_EQ(ProgramExitCode(Patience), 0);
  EXPECT_EQ(ReadFile(dir_ + "/err.txt"), "");
}

// "At once" is told by what the program shows, not by the clock: a close that
// waited for the pause to end would let the maker logo show first.
TEST_F(WindowTest, ClosingTheWindowEndsTheProgramAtOnceWithCodeZero) {
  const ProgramResult headless = RunHeadless(LogoAndNameEntry);
  // In the second's pause after the version lines, and while a line is read.
  for (const bool readingTheName : {false, true}) {
    const char* when = readingTheName ? "while the name is read" : "in the pause";
    const std::string clip = dir_ + "/closed.gif";
    const unsigned long window = StartProgram({"--scale", "1", "--clip", clip});
    ASSERT_NE(window, 0u);
    if (readingTheName) {
      Xdotool({"key", "Return"});
      ExpectPicture(window, ReadPng(headless.dir + "/name.png"), "the name entry");
    }
    ASSERT_TRUE(display_->RequestClose(window));
    EXPECT_EQ(ProgramExitCode(Patience), 0) << when << "; stderr: " << ReadFile(dir_ + "/err.txt");
    EXPECT_EQ(ReadFile(OutPath()), headless.out) << "the version lines and nothing else";
    const ProgramResult closedThen = RunHeadless(
        readingTheName ? LogoAndNameEntry + "close\n" : "wait 500\nclose\n", {"--clip", "closed.gif"});
    const GifClip shown = ReadGif(clip), expected = ReadGif(closedThen.dir + "/closed.gif");
    ASSERT_TRUE(shown.valid && expected.valid) << when;
    EXPECT_EQ(PictureAfter(shown, shown.frames.size() - 1), PictureAfter(expected, expected.frames.size() - 1))
        << when << ": the last picture shown";
  }
}

// Another client destroys the window (as `xdotool windowclose` does): the program
// ends as when the window is closed, with code 0 and `close` recorded, and says
// nothing of X errors.
TEST_F(WindowTest, AWindowDestroyedByAnotherClientEndsTheProgramAsClosingIt) {
  const ProgramResult headless = RunHeadless(LogoAndNameEntry);
  const std::string recording = dir_ + "/session.zws";
  const unsigned long window = StartProgram({"--scale", "1", "--record", recording});
  ASSERT_NE(window, 0u);
  ExpectPicture(window, ReadPng(headless.dir + "/logo.png"), "the maker logo");
  Xdotool({"windowclose", std::to_string(window)});
  EXPECT_EQ(ProgramExitCode(Patience), 0);
  EXPECT_EQ(ReadFile(dir_ + "/err.txt"), "");
  EXPECT_TRUE(ReadFile(recording).ends_with("\nclose\n")) << ReadFile(recording);
}

// The window's icon (_NET_WM_ICON: width, height, then ARGB pixels) is the
// desktop icon as the program's device draws it.
TEST_F(WindowTest, CarriesTheDesktopIcon) {
  const unsigned long window = StartProgram({"--scale", "1"});
  ASSERT_NE(window, 0u);
  const std::vector<unsigned long> property = display_->WindowProperty(window, "_NET_WM_ICON");
  const Frame icon = DrawIcon(64);
  std::vector<unsigned long> expected = {64, 64};
  for (std::size_t i = 0; i < icon.rgb.size(); i += 3) {
    expected.push_back(0xFF000000ul | icon.rgb[i] << 16 | icon.rgb[i + 1] << 8 | icon.rgb[i + 2]);
  }
  EXPECT_EQ(property, expected);
  ASSERT_TRUE(display_->RequestClose(window));
  EXPECT_EQ(ProgramExitCode(Patience), 0);
}

// Docks match a window to its menu entry by the window's class.
TEST_F(WindowTest, TheWindowsClassIsTheDesktopEntrysStartupWMClass) {
  std::ifstream entry(std::string(ZWIRBEL_SOURCE_DIR) + "/dist/io.github.zwirbel.zwirbel.desktop");
  std::string line, wmClass;
  while (std::getline(entry, line)) {
    if (line.starts_with("StartupWMClass=")) wmClass = line.substr(line.find('=') + 1);
  }
  ASSERT_FALSE(wmClass.empty()) << "the desktop entry names no StartupWMClass";
  const unsigned long window = StartProgram({"--scale", "1"});
  ASSERT_NE(window, 0u);
  const ToolResult property = display_->Run({"xprop", "-id", std::to_string(window), "WM_CLASS"});
  EXPECT_EQ(property.out, "WM_CLASS(STRING) = \"" + wmClass + "\", \"" + wmClass + "\"\n");
  ASSERT_TRUE(display_->RequestClose(window));
  EXPECT_EQ(ProgramExitCode(Patience), 0);
}

// The machine times of a recording's lines that are exactly `line`.
std::vector<uint64_t> TimesOfLine(const std::string& recording, const std::string& line) {
  std::vector<uint64_t> times;
  uint64_t now = 0;
  std::istringstream lines(recording);
  for (std::string text; std::getline(lines, text);) {
    if (text.starts_with("wait ")) now += std::stoull(text.substr(5));
    if (text == line) times.push_back(now);
  }
  return times;
}

// A letter held down in the name entry repeats at the PC's typematic rate, whatever
// the X server's own repeat: the first repeat 500 ms after the press, then 10.9 a
// second, each reaching the program, and so the recording, as a key of its own. The
// recording replays headless to the same keys at the same moments, a `key` line
// being one press.
TEST_F(WindowTest, AHeldKeyRepeatsAtThePcsTypematicRate) {
  const std::string recording = dir_ + "/held.zws";
  const unsigned long window = StartProgram({"--scale", "1", "--record", recording});
  ASSERT_NE(window, 0u);
  const ProgramResult headless = RunHeadless(LogoAndNameEntry);
  ExpectPicture(window, ReadPng(headless.dir + "/logo.png"), "the logo");
  Xdotool({"mousemove", "--window", std::to_string(window), "10", "10"});  // the keys go where the pointer is
  Xdotool({"key", "Return"});
  ExpectPicture(window, ReadPng(headless.dir + "/name.png"), "the name entry");
  Xdotool({"keydown", "a"});
  std::this_thread::sleep_for(1500ms);  // the key held: what is tested, not a wait for the program
  // A "b" after the release marks in the recording a moment when the key was up.
  Xdotool({"keyup", "a", "key", "b"});
  Xdotool({"key", "Return"});
  ASSERT_TRUE(WaitForText(recording, "key Enter\nwait")) << ReadFile(recording);  // the Enter, and a line after it
  ASSERT_TRUE(display_->RequestClose(window));
  EXPECT_EQ(ProgramExitCode(Patience), 0);

  const std::vector<uint64_t> presses = TimesOfLine(ReadFile(recording), "key a");
  const std::vector<uint64_t> released = TimesOfLine(ReadFile(recording), "key b");
  ASSERT_GE(presses.size(), 2u) << ReadFile(recording);
  ASSERT_EQ(released.size(), 1u) << ReadFile(recording);
  // Every repeat lands on the PC's own beat, none missing in between (the desktop's
  // repeats would come at its rate, off that beat), and none after the release. How
  // many there are depends on when the release reached the program, which a loaded
  // machine may delay from the "b" that follows it, so the number is not pinned.
  for (std::size_t n = 1; n < presses.size(); ++n) {
    EXPECT_EQ(presses[n] - presses[0], 500 + (n - 1) * 10000 / 109) << "repeat " << n;
  }
  EXPECT_LT(presses.back(), released[0]) << ReadFile(recording);

  const std::string replayed = dir_ + "/replayed.zws";
  const ProgramResult replay = RunZwirbel({"--headless", "--script", recording, "--record", replayed});
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
  EXPECT_EQ(TimesOfLine(ReadFile(replayed), "key a"), presses);
}

TEST_F(WindowTest, CtrlPauseIsCtrlBreak) {
  const unsigned long window = StartProgram({"--scale", "1"});
  ASSERT_NE(window, 0u);
  ExpectPicture(window, ReadPng(RunHeadless(LogoAndNameEntry).dir + "/logo.png"), "the logo");
  Xdotool({"key", "ctrl+Pause"});
  EXPECT_EQ(ProgramExitCode(Patience), 255);
  EXPECT_EQ(ReadFile(OutPath()),
            "Zwirbel Version 1.0 Beta (Deutsche Version)\nVon QX Computerprogramme\n^C\n");
}

}  // namespace
