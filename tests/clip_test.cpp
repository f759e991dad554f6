// Clips (--clip): what the player sees, as an animated GIF.
#include "session/clip.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics_device.h"
#include "support/expected_screens.h"
#include "support/gif_reader.h"
#include "support/program_run.h"

namespace {

IndexedFrame Filled(int width, int height, uint8_t index) {
  return IndexedFrame{width, height, std::vector<uint8_t>(static_cast<std::size_t>(width) * height, index),
                      VgaPalette};
}

// Each picture is a frame lasting its machine time in hundredths, rounded so that
// the total stays right: a picture shown too briefly to last a hundredth is left
// out, one longer than a frame can last is held by frames that change nothing.
// Frames hold the rectangle that changed; the text screen lies centred on black;
// index 0 is the colour the palette shows it in.
TEST(ClipTest, FramesLastTheirMachineTimeAndHoldWhatChanged) {
  const std::string path = MakeTempDir() + "/clip.gif";
  std::string error;
  std::unique_ptr<ClipWriter> clip = ClipWriter::Open(path, VgaPalette, error);
  ASSERT_TRUE(clip) << error;
  IndexedFrame blue = Filled(640, 480, 0);
  blue.palette[0] = VgaPalette[1];  // the background colour blue
  IndexedFrame marked = blue;
  for (int y = 200; y < 205; ++y) {
    for (int x = 100; x < 110; ++x) marked.indices[y * 640 + x] = 4;
  }
  clip->Show(0, blue);
  clip->Show(15, marked);
  clip->Show(20, marked);  // nothing new
  clip->Show(30, Filled(640, 400, 7));
  clip->Show(44, Filled(640, 480, 2));
  clip->Show(1000, Filled(640, 480, 3));  // 3 ms: left out
  clip->Show(1003, Filled(640, 480, 5));
  clip->Show(700000, Filled(640, 480, 6));
  EXPECT_TRUE(clip->Finish(700012));

  const GifClip gif = ReadGif(path);
  ASSERT_TRUE(gif.valid);
  EXPECT_EQ(gif.width, 640);
  EXPECT_EQ(gif.height, 480);
  EXPECT_EQ(gif.palette, std::vector<uint32_t>(VgaPalette.begin(), VgaPalette.end()));
  EXPECT_TRUE(gif.loops);
  struct Expected {
    int left, top, width, height, hundredths;
    uint8_t atCorner, atMark, atMiddle;  // colours of (0, 0), (105, 202), (320, 240) after it
  };
  const Expected expected[] = {
      {0, 0, 640, 480, 2, 1, 1, 1},       {100, 200, 10, 5, 1, 1, 4, 1},
      {0, 0, 640, 480, 1, 0, 7, 7},       {0, 0, 640, 480, 96, 2, 2, 2},
      {0, 0, 640, 480, 65535, 5, 5, 5},   {0, 0, 1, 1, 4365, 5, 5, 5},
      {0, 0, 640, 480, 1, 6, 6, 6},
  };
  ASSERT_EQ(gif.frames.size(), std::size(expected));
  for (std::size_t i = 0; i < gif.frames.size(); ++i) {
    const GifFrame& frame = gif.frames[i];
    const Expected& e = expected[i];
    EXPECT_EQ(std::vector<int>({frame.left, frame.top, frame.width, frame.height, frame.hundredths}),
              std::vector<int>({e.left, e.top, e.width, e.height, e.hundredths}))
        << "frame " << i;
    EXPECT_EQ(frame.disposal, 1) << "frame " << i << ": left in place";
    const std::vector<uint8_t> picture = PictureAfter(gif, i);
    EXPECT_EQ(std::vector<int>({picture[0], picture[202 * 640 + 105], picture[240 * 640 + 320]}),
              std::vector<int>({e.atCorner, e.atMark, e.atMiddle}))
        << "after frame " << i;
  }
  // The text screen's 400 rows, and black above and below them.
  const std::vector<uint8_t> text = PictureAfter(gif, 2);
  EXPECT_EQ(std::vector<int>({text[39 * 640], text[40 * 640], text[439 * 640 + 639], text[440 * 640]}),
            std::vector<int>({0, 7, 7, 0}));
}

// What the player sees of a picture on the clip's screen, as RGB: the text screen
// centred on black.
std::vector<uint32_t> Seen(const IndexedFrame& picture) {
  std::vector<uint32_t> seen(640 * 480, 0);
  const int top = (480 - picture.height) / 2;
  for (int i = 0; i < picture.width * picture.height; ++i) {
    seen[top * 640 + i] = picture.palette[picture.indices[i]];
  }
  return seen;
}

IndexedFrame With(IndexedFrame picture, std::initializer_list<std::array<int, 3>> pixels) {
  for (const auto& [x, y, index] : pixels) picture.indices[y * picture.width + x] = static_cast<uint8_t>(index);
  return picture;
}

// Frames leave the pixels that stay transparent, the first frame excepted, in a
// colour no other pixel of the frame takes; a viewer composing the frames shows each
// picture in turn all the same, also where a naive writer would go wrong: a pixel
// changed in a picture too brief for a frame, a pixel back to the colour of two
// frames before, the palette changing under the same indices, a frame whose changes
// take every colour, single pixels at the corners and words' edges.
TEST(ClipTest, EachFrameShowsItsPictureWhateverItLeavesTransparent) {
  IndexedFrame blue = Filled(640, 480, 1), mark = With(blue, {{300, 200, 4}});
  IndexedFrame halves = blue;
  std::fill(halves.indices.begin(), halves.indices.begin() + 640 * 240, 0);
  IndexedFrame blueBackground = halves;
  blueBackground.palette[0] = VgaPalette[1];
  // A row of the 16 colours, then the same row shifted by one, then on white the 15 other colours.
  IndexedFrame everyColour = blue, shifted = blue, white = Filled(640, 480, 15), allButWhite = white;
  for (int x = 0; x < 64; ++x) {
    everyColour.indices[100 * 640 + 200 + x] = static_cast<uint8_t>(x % 16);
    shifted.indices[100 * 640 + 200 + x] = static_cast<uint8_t>((x + 1) % 16);
    if (x < 15) allButWhite.indices[100 * 640 + 200 + x] = static_cast<uint8_t>(x);
  }
  struct Shown {
    IndexedFrame picture;
    uint64_t ms;  // how long it is shown: 3 ms, too brief for a frame of its own
  };
  struct Case {
    const char* what;
    std::vector<Shown> pictures;
    std::vector<std::array<int, 4>> areas;  // of the frames after the first, if given
    std::vector<int> transparent;           // their transparent colours, if given
  };
  const Case cases[] = {
      {"a pixel back to its colour of two frames before",
       {{blue, 100}, {mark, 100}, {With(blue, {{300, 200, 2}}), 100}, {mark, 100}}, {}, {}},
      {"a change in a picture too brief for a frame, kept by the next",
       {{blue, 100}, {With(blue, {{10, 10, 5}}), 3}, {With(blue, {{10, 10, 5}, {600, 400, 2}}), 100}},
       {{10, 10, 591, 391}}, {}},
      {"a change undone within a hundredth", {{blue, 100}, {mark, 3}, {blue, 100}}, {{0, 0, 1, 1}}, {}},
      {"black on blue, then blue on black", {{blue, 100}, {halves, 100}, {blue, 100}}, {}, {}},
      {"the same indices in another palette, and back",
       {{halves, 100}, {blueBackground, 100}, {halves, 100}}, {{0, 0, 640, 240}, {0, 0, 640, 240}}, {}},
      {"the text screen and back",
       {{blue, 100}, {Filled(640, 400, 7), 100}, {With(Filled(640, 400, 7), {{0, 0, 1}}), 100}, {mark, 100}},
       {{0, 0, 640, 480}, {0, 40, 1, 1}, {0, 0, 640, 480}}, {}},
      {"changes in every colour, and in all but white",
       {{blue, 100}, {shifted, 100}, {everyColour, 100}, {white, 100}, {allButWhite, 100}},
       {},
       {1, -1, 0, 15}},
      {"single pixels at the corners and at words' edges",
       {{blue, 100}, {With(blue, {{639, 479, 0}}), 100}, {With(blue, {{0, 0, 0}}), 100},
        {With(blue, {{7, 300, 0}, {8, 301, 0}}), 100}, {With(blue, {{0, 0, 0}, {639, 479, 0}}), 100},
        {blue, 100}, {With(blue, {{13, 5, 0}, {21, 6, 0}}), 100}},
       {{639, 479, 1, 1}, {0, 0, 640, 480}, {0, 0, 9, 302}, {0, 0, 640, 480}, {0, 0, 640, 480}, {13, 5, 9, 2}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = MakeTempDir() + "/clip.gif";
    std::string error;
    std::unique_ptr<ClipWriter> clip = ClipWriter::Open(path, VgaPalette, error);
    ASSERT_TRUE(clip) << error;
    uint64_t now = 0;
    std::vector<const IndexedFrame*> framed;
    for (const Shown& shown : c.pictures) {
      clip->Show(now, shown.picture);
      now += shown.ms;
      if (shown.ms >= 10) framed.push_back(&shown.picture);
    }
    ASSERT_TRUE(clip->Finish(now));
    const GifClip gif = ReadGif(path);
    ASSERT_TRUE(gif.valid);
    ASSERT_EQ(gif.frames.size(), framed.size());
    EXPECT_EQ(gif.frames[0].transparent, -1) << "the first frame is whole and opaque";
    for (std::size_t i = 0; i < gif.frames.size(); ++i) {
      const GifFrame& frame = gif.frames[i];
      if (i > 0 && !c.areas.empty()) {
        EXPECT_EQ((std::array<int, 4>{frame.left, frame.top, frame.width, frame.height}), c.areas[i - 1])
            << "frame " << i;
      }
      if (i > 0 && !c.transparent.empty()) {
        EXPECT_EQ(frame.transparent, c.transparent[i - 1]) << "frame " << i;
      }
      const std::vector<uint8_t> picture = PictureAfter(gif, i);
      std::vector<uint32_t> shown(picture.size());
      std::transform(picture.begin(), picture.end(), shown.begin(),
                     [&](uint8_t index) { return gif.palette.at(index); });
      EXPECT_TRUE(shown == Seen(*framed[i])) << "frame " << i;
    }
  }
}

// A clip that runs out of room in the middle (here by a limit on the size of
// files, SIGXFSZ ignored by the shell or not): the game goes on to its end, the
// reason is on stderr, the clip ends after its last whole frame with the end of
// the file, a GIF that viewers play, and the headless run ends with exit code 4.
TEST(ClipTest, AClipThatCannotBeWrittenWholeEndsAsAGifAndTheHeadlessRunWithExitCode4) {
  for (const std::string ignored : {"trap '' XFSZ && ", ""}) {
    SCOPED_TRACE(ignored);
    const std::string dir = MakeTempDir();
    std::ofstream(dir + "/test.zws") << ScriptToMainMenu() << ScriptEnd;
    const int status = std::system(("cd " + dir + " && ulimit -f 8 && " + ignored + "exec " + ZWIRBEL_BINARY +
                                    " --headless --clock '2026-03-16 12:00:00' --script test.zws --clip clip.gif"
                                    " >out.txt 2>err.txt")
                                       .c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
    EXPECT_EQ(ReadFile(dir + "/err.txt"), "zwirbel: clip clip.gif: cannot be written (File too large); it ends here\n");
    EXPECT_EQ(ReadFile(dir + "/out.txt"), Transcript("0 Tage, 0 Stunden und 0 Minuten", "Anna"));
    const GifClip clip = ReadGif(dir + "/clip.gif");
    EXPECT_TRUE(clip.valid) << "the frames so far and the end";
    EXPECT_FALSE(clip.frames.empty());
  }
}

// A session that ends before it shows anything still leaves a GIF that viewers play:
// one black frame.
TEST(ClipTest, AClipOfNoPictureHoldsOneBlackFrame) {
  const std::string path = MakeTempDir() + "/empty.gif";
  std::string error;
  std::unique_ptr<ClipWriter> clip = ClipWriter::Open(path, VgaPalette, error);
  ASSERT_TRUE(clip) << error;
  EXPECT_TRUE(clip->Finish(0));
  clip.reset();
  const GifClip read = ReadGif(path);
  ASSERT_TRUE(read.valid);
  ASSERT_EQ(read.frames.size(), 1u);
  EXPECT_EQ(PictureAfter(read, 0), std::vector<uint8_t>(640 * 480, 0));
}

struct ScriptScreenshot {
  std::string file;
  uint64_t due;  // ms
};

// The screenshot lines of a script and the machine times they are due at.
std::vector<ScriptScreenshot> ScreenshotsOf(const std::string& path, uint64_t& end) {
  std::ifstream script(path);
  std::vector<ScriptScreenshot> shots;
  end = 0;
  for (std::string line; std::getline(script, line);) {
    std::istringstream words(line);
    std::string command, argument;
    words >> command >> argument;
    if (command == "wait") end += std::stoul(argument);
    if (command == "screenshot") shots.push_back({argument, end});
  }
  return shots;
}

// The tour as a clip, headless: each of its screenshots is the picture the clip
// shows at that moment, and the clip lasts the tour's machine time.
TEST(ClipTest, TheToursClipShowsEachScreenshotAtItsMomentAndLastsTheWholeTour) {
  const std::string tour = std::string(ZWIRBEL_SOURCE_DIR) + "/demos/tour.zws";
  const ProgramResult run = RunZwirbel({"--headless", "--script", tour, "--clip", "tour.gif"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const GifClip gif = ReadGif(run.dir + "/tour.gif");
  ASSERT_TRUE(gif.valid);
  uint64_t end = 0;
  const std::vector<ScriptScreenshot> shots = ScreenshotsOf(tour, end);
  ASSERT_FALSE(shots.empty());
  std::vector<uint64_t> starts = {0};  // of each frame, in hundredths
  for (const GifFrame& frame : gif.frames) starts.push_back(starts.back() + frame.hundredths);
  EXPECT_EQ(starts.back(), end / 10) << "the tour's machine time";
  for (const ScriptScreenshot& shot : shots) {
    const Image expected = ReadPng(run.dir + "/" + shot.file);
    ASSERT_TRUE(expected.Valid()) << shot.file;
    // The frame shown in the hundredth before the screenshot.
    const uint64_t at = shot.due / 10 - 1;
    const std::size_t frame = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1);
    const std::vector<uint8_t> picture = PictureAfter(gif, frame);
    const int top = (480 - expected.height) / 2;
    long differing = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool inside = y >= top && y < top + expected.height;
        differing += gif.palette[picture[y * 640 + x]] != (inside ? expected.At(x, y - top) : 0u);
      }
    }
    EXPECT_EQ(differing, 0) << shot.file << " at " << shot.due << " ms, frame " << frame;
  }
}

}  // namespace

// A headless run fed its script through a pipe, stopped by a signal while it waits
// for the script's next line: the clip is finished (its frames so far, then its
// end), the recording holds every line, and the run ends by that signal.
TEST(ClipTest, ARunStoppedBySignalLeavesAWholeClipAndRecording) {
  const std::string script = ScriptToMainMenu() + "wait 700\nmove 100 120\nwait 1300\nmove 200 220\n";
  const std::string scriptFile = MakeTempDir() + "/script.zws";
  std::ofstream(scriptFile) << script;
  uint64_t end = 0;
  ScreenshotsOf(scriptFile, end);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string dir = MakeTempDir();
    int feed = -1;
    const pid_t child = SpawnZwirbel({"--headless", "--clock", "2026-03-16 12:00:00", "--script", "-", "--clip",
                                      "clip.gif", "--record", "session.zws"},
                                     dir, feed);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::write(feed, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    // Once the last line is recorded and the program sleeps, it waits for the next one.
    const auto sleepingInRead = [&] {
      std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
      std::string pid, name, state;
      stat >> pid >> name >> state;
      return state == "S" && ReadFile(dir + "/session.zws").ends_with("move 200 220\n");
    };
    for (int i = 0; i < 3000 && !sleepingInRead(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(sleepingInRead()) << ReadFile(dir + "/err.txt");
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(feed);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(ReadFile(dir + "/err.txt"), "");
    const GifClip gif = ReadGif(dir + "/clip.gif");
    ASSERT_TRUE(gif.valid) << "the clip has its end";
    uint64_t hundredths = 0;
    for (const GifFrame& frame : gif.frames) hundredths += static_cast<uint64_t>(frame.hundredths);
    EXPECT_EQ(hundredths, end / 10) << "every frame up to the signal";
    EXPECT_EQ(gif.frames.back().hundredths, 130) << "the pointer at 100 120 until the signal";
    const std::string recording = ReadFile(dir + "/session.zws");
    EXPECT_TRUE(recording.ends_with("wait 1300\nmove 200 220\n")) << recording;
  }
}
