// Recording a session (--record) and replaying the recording.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"
#include "session/recorder.h"
#include "session/script.h"
#include "session/session.h"
#include "support/expected_screens.h"
#include "support/headless_fixture.h"
#include "support/gif_reader.h"
#include "support/program_run.h"

namespace {

const std::string Noon = "2026-03-16 12:00:00";

// The lines of a script that are neither comments nor blank.
std::vector<std::string> CommandLines(const std::string& script) {
  std::vector<std::string> lines;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// Records a headless run of `script` in a fresh folder, then replays the recording
// in another one.
struct RoundTrip {
  ProgramResult recorded, replayed;
  std::string recording;
};

RoundTrip RecordAndReplay(const std::string& scriptPath) {
  RoundTrip trip;
  const std::string dir = MakeTempDir();
  trip.recorded = RunZwirbel({"--headless", "--clock", Noon, "--script", scriptPath, "--record",
                              dir + "/session.zws"},
                             dir);
  trip.recording = ReadFile(dir + "/session.zws");
  trip.replayed = RunZwirbel({"--headless", "--clock", Noon, "--script", dir + "/session.zws"});
  return trip;
}

TEST(RecordTest, ReplayingTheRecordedTourGivesItsScreenshotsTranscriptAndExitCode) {
  const RoundTrip trip = RecordAndReplay(std::string(ZWIRBEL_SOURCE_DIR) + "/demos/tour.zws");
  ASSERT_EQ(trip.recorded.exitCode, 0) << trip.recorded.err;
  EXPECT_EQ(trip.replayed.exitCode, 0) << trip.replayed.err;
  EXPECT_EQ(trip.replayed.out, trip.recorded.out);
  EXPECT_EQ(trip.replayed.err, "");
  ASSERT_FALSE(ScreenshotNames(trip.recorded.dir + "/tour").empty());
  EXPECT_EQ(DifferentScreenshots(trip.recorded.dir, trip.replayed.dir), std::vector<std::string>{});
}

// --replay takes the clock and the options from the recording's first lines: a run
// without a mouse, from just before midnight, replays as it was.
TEST(RecordTest, ReplayTakesTheRecordingsSettingsFromItsFirstLines) {
  const std::string dir = MakeTempDir();
  const ProgramResult recorded = RunZwirbel(
      {"--headless", "--no-mouse", "--clock", "2026-03-16 23:59:58", "--script",
       std::string(ZWIRBEL_SOURCE_DIR) + "/demos/tour.zws", "--record", dir + "/session.zws"},
      dir);
  ASSERT_FALSE(ScreenshotNames(recorded.dir + "/tour").empty()) << recorded.err;
  const ProgramResult replayed = RunZwirbel({"--headless", "--replay", dir + "/session.zws"});
  EXPECT_EQ(replayed.exitCode, recorded.exitCode) << replayed.err;
  EXPECT_EQ(replayed.out, recorded.out);
  EXPECT_EQ(DifferentScreenshots(recorded.dir, replayed.dir), std::vector<std::string>{});
  // Replayed with the mouse, it would not be the same.
  const ProgramResult withMouse = RunZwirbel({"--headless", "--script", dir + "/session.zws"});
  EXPECT_NE(DifferentScreenshots(recorded.dir, withMouse.dir), std::vector<std::string>{});
}

// A recording comes from anyone: its first lines give --replay the clock and the mouse
// and nothing else, never a file to write, a folder to read from or another run.
TEST(RecordTest, ReplayTakesNoOtherOptionFromARecordingsFirstLines) {
  for (const std::string option : {"--record kept.txt", "--clip kept.gif", "--data-dir .", "--help", "--fullscreen"}) {
    const std::string dir = MakeTempDir();
    std::ofstream(dir + "/kept.txt") << "the player's\n";
    std::ofstream(dir + "/session.zws") << "# Zwirbel 1.0.0, recorded from 2026-03-16 12:00:00 on. Replay:\n"
                                        << "#   zwirbel --headless --clock \"" << Noon << "\" " << option
                                        << " --script FILE\nwait 1000\nkey Ctrl-Break\n";
    const ProgramResult replayed = RunZwirbel({"--headless", "--replay", "session.zws"}, dir);
    EXPECT_EQ(replayed.exitCode, 2) << option;
    EXPECT_EQ(replayed.out, "") << option;
    EXPECT_NE(replayed.err.find("cannot tell how to replay session.zws from its first lines"), std::string::npos)
        << replayed.err;
    EXPECT_EQ(ReadFile(dir + "/kept.txt"), "the player's\n") << option;
    struct stat status {};
    EXPECT_NE(::stat((dir + "/kept.gif").c_str(), &status), 0) << option;
  }
}

// Every kind of line a script has is recorded as it started, at the machine time it
// started: the lines after a `type` or a `click` wait for it as in the script.
TEST(RecordTest, AScriptedRunRecordsEachLineAtTheTimeItStarted) {
  const std::string dir = MakeTempDir();
  const std::string script =
      "wait 2500\nkey Enter\nwait 300\ntype Jü#rgen  \nkey Backspace\nkey #\nkey F1\n"
      "key Ctrl-A\nkey Space\nkey Enter\nwait 500\nmove 100 120\npress middle\nrelease middle\n"
      "click 320 375 both\nclick 320 415\nwait 300\nscreenshot shots/info screen.png\n"
      "key Ctrl-Break\n";
  std::ofstream(dir + "/script.zws") << script;
  const RoundTrip trip = RecordAndReplay(dir + "/script.zws");
  EXPECT_EQ(trip.recorded.exitCode, 255) << trip.recorded.err;
  EXPECT_EQ(CommandLines(trip.recording),
            (std::vector<std::string>{"wait 2500", "key Enter", "wait 300", "type Jü#rgen  ",
                                      "key Backspace", "key #", "key F1", "key Ctrl-A",
                                      "key Space", "key Enter", "wait 500", "move 100 120",
                                      "press middle", "release middle", "click 320 375 both",
                                      "click 320 415 left", "wait 300",
                                      "screenshot shots/info screen.png", "key Ctrl-Break"}));
  EXPECT_EQ(trip.replayed.exitCode, 255) << trip.replayed.err;
  EXPECT_EQ(trip.replayed.out, trip.recorded.out);
  ASSERT_TRUE(ReadPng(trip.recorded.dir + "/shots/info screen.png").Valid());
  EXPECT_EQ(DifferentScreenshots(trip.recorded.dir, trip.replayed.dir), std::vector<std::string>{});
}

class HostRecordTest : public HeadlessTest {
 protected:
  void SetUp() override {
    path_ = MakeTempDir() + "/session.zws";
    StartMachine();
    std::string error;
    std::unique_ptr<Recorder> recorder = Recorder::Open(path_, "# header\n", error);
    ASSERT_TRUE(recorder) << error;
    session->Record(std::move(recorder));
  }
  // What the recording holds so far, without the program having ended.
  std::string Recorded() const { return ReadFile(path_); }

  std::string path_;
};

// Input from the host is stamped with the machine time at which the program took
// it; motion that the program could neither read nor see is left out; each line is
// in the file as soon as it happened.
TEST_F(HostRecordTest, WritesHostInputAtTheMachineTimeTakenAndEachLineAtOnce) {
  PC.PressKey(0x1C, 13);
  PC.Delay(40);
  PC.MovePointer(10, 20);
  PC.MovePointer(30, 40);
  PC.MouseRead();
  PC.MovePointer(30, 40);  // no motion: nothing to tell
  PC.Delay(5);
  PC.MovePointer(50, 60);
  PC.MovePointer(-5, 700);  // kept inside the driver's limits
  PC.Delay(7);              // the frame shown at the start of the pause shows the pointer
  PC.SetButtons(3);
  PC.SetButtons(2);
  PC.SetButtons(2);
  PC.PressCtrlBreak();
  EXPECT_EQ(Recorded(),
            "# header\nkey Enter\nwait 40\nmove 30 40\nwait 5\nmove 0 479\nwait 7\n"
            "press left\npress right\nrelease left\nkey Ctrl-Break\n");
  EXPECT_EQ(ExitCodeOf([] { PC.CloseWindow(); }), 0);
  EXPECT_TRUE(Recorded().ends_with("key Ctrl-Break\nclose\n"));
}

TEST_F(HostRecordTest, NamesEachKeyAsTheScriptsKeyLineTakesIt) {
  struct Case {
    uint8_t scanCode, character;
    const char* line;
  };
  const Case cases[] = {
      {0x1C, 13, "key Enter"},    {0x39, ' ', "key Space"},  {0x0E, 8, "key Backspace"},
      {0x23, 8, "key Ctrl-H"},    {0x1E, 1, "key Ctrl-A"},   {0x2C, 26, "key Ctrl-Z"},
      {0x3B, 0, "key F1"},        {0x44, 0, "key F10"},      {0x86, 0, "key F12"},
      {0x49, 0, "key PgUp"},      {0x4F, 0, "key End"},      {0x1E, 'a', "key a"},
      {0x2B, '#', "key #"},       {0x28, 0x84, "key ä"},     {0x00, 0xE1, "key ß"},
      {0x00, ' ', "key Space"},  // an input method's space, which comes without its key
  };
  std::string expected = "# header\n";
  for (const Case& c : cases) {
    PC.PressKey(c.scanCode, c.character);
    PC.Keys().Clear();
    expected += std::string(c.line) + "\n";
  }
  EXPECT_EQ(Recorded(), expected);
}

// A host that hands over input while the program waits for it, after 30 ms.
class InputInTheWaitHost : public Host {
 public:
  void Attach(HostEvents& pc) override { pc_ = &pc; }
  bool OpenDisplay(std::string&) override { return true; }
  void ShowFrame(const IndexedFrame&) override {}
  void ShowStopped(bool, const char*) override {}
  void Sleep(std::chrono::steady_clock::time_point) override {}
  uint64_t WaitForInput(std::optional<uint64_t>) override {
    pc_->PointerAt(5, 6);
    pc_->KeyDown(0x1E, 'a');
    pc_->KeyUp(0x1E);
    return 30;
  }
  void PollEvents() override {}
  bool ServeWhileAway() override { return false; }
  LocalDateTime Clock(uint64_t) override { return {}; }
  void WarpPointer(int, int) override {}
  HostEvents& Events() { return *pc_; }

 private:
  HostEvents* pc_ = nullptr;
};

// A host whose waits last as long as the machine lets them, as the headless host's.
class HeldKeysHost : public InputInTheWaitHost {
 public:
  uint64_t WaitForInput(std::optional<uint64_t> timeoutMs) override { return timeoutMs.value_or(0); }
};

// The PC on `host`, its session recorded into `path`.
void AttachRecording(std::unique_ptr<Host> host, Session& session, const std::string& path) {
  PC.Attach(std::move(host), &session);
  std::string error;
  std::unique_ptr<Recorder> recorder = Recorder::Open(path, "", error);
  ASSERT_TRUE(recorder) << error;
  session.Record(std::move(recorder));
}

// Input taken by a wait is stamped with the machine time at which the wait took
// it, its end, even when the host hands it over while it waits.
TEST(RecordWaitTest, InputHandedOverDuringAWaitIsTakenAtItsEnd) {
  const std::string path = MakeTempDir() + "/session.zws";
  Session session(PC);
  AttachRecording(std::make_unique<InputInTheWaitHost>(), session, path);
  PC.Delay(10);
  EXPECT_EQ(PC.ReadKey(), 0x1E00 | 'a');
  EXPECT_EQ(PC.Now(), 40u);
  PC.MouseRead();
  EXPECT_EQ(ReadFile(path), "wait 40\nmove 5 6\nkey a\n");
  ResetPc();
}

// A key held down repeats by itself, in machine time: those due during a pause are
// taken at its end, a wait lasts until the next; another key pressed takes the
// repeat over, and a release ends it, as does the focus going. Each repeat is
// recorded as a key of its own.
TEST(RecordWaitTest, AHeldKeyRepeatsAtThePcsTypematicRateInMachineTime) {
  const std::string path = MakeTempDir() + "/session.zws";
  auto host = std::make_unique<HeldKeysHost>();
  HeldKeysHost& attached = *host;
  Session session(PC);
  AttachRecording(std::move(host), session, path);
  HostEvents& keys = attached.Events();
  keys.KeyDown(0x4D, 0);  // Right
  PC.Delay(700);          // repeats due at 500, 591 and 683
  EXPECT_EQ(PC.Keys().Size(), 4u);
  PC.Keys().Clear();
  keys.KeyDown(0x1E, 'a');  // repeats due at 1200, 1291, 1383
  keys.KeyUp(0x4D);         // not the key that repeats now
  for (int key = 0; key < 4; ++key) EXPECT_EQ(PC.ReadKey(), 0x1E00 | 'a');
  EXPECT_EQ(PC.Now(), 1383u);
  keys.KeyUp(0x1E);
  PC.Delay(1000);
  EXPECT_TRUE(PC.Keys().Empty()) << "released";
  keys.KeyDown(0x30, 'b');
  keys.Focus(false);  // its release goes to another window
  PC.Delay(1000);
  EXPECT_EQ(PC.Keys().Size(), 1u) << "the focus gone";
  EXPECT_EQ(ReadFile(path),
            "key Right\nwait 700\nkey Right\nkey Right\nkey Right\nkey a\nwait 500\nkey a\nwait 91\nkey a\n"
            "wait 92\nkey a\nwait 1000\nkey b\n");
  PC.Detach();
}

// A recording or a clip that cannot be written, or that would overwrite the script
// or the other, is a command-line error before anything starts, and an older
// recording or clip of the run's is left as it was.
TEST(OutputFileTest, AFileThatCannotBeWrittenIsACommandLineError) {
  const std::string dir = MakeTempDir();
  ::mkdir((dir + "/folder").c_str(), 0755);
  std::ofstream(dir + "/script.zws") << ScriptToMainMenu() << ScriptEnd;
  std::ofstream(dir + "/bad-shot.zws") << "wait 900\nscreenshot ../a.png\n";
  const std::string older = dir + "/older.zws", olderClip = dir + "/older.gif";
  // A clip is named .gif: the script under such a name, through a link.
  ::symlink("script.zws", (dir + "/script.gif").c_str());
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const Case cases[] = {
      {{"--record", dir + "/folder"}, dir + "/folder: cannot be written"},
      {{"--record", dir + "/missing/session.zws"}, dir + "/missing/session.zws: cannot be written"},
      {{"--record", dir + "/./script.zws"}, "the recording would overwrite the script"},
      {{"--record", "/dev/full"}, "/dev/full: cannot be written (No space left on device)"},
      {{"--clip", "/dev/full"}, "/dev/full: cannot be written (No space left on device)"},
      {{"--clip", dir + "/folder"}, dir + "/folder: cannot be written"},
      {{"--clip", dir + "/missing/clip.gif"}, dir + "/missing/clip.gif: cannot be written"},
      {{"--clip", dir + "/script.gif"}, "the clip would overwrite the script"},
      {{"--record", dir + "/out.gif", "--clip", dir + "/out.gif"}, "the clip would overwrite the recording"},
      {{"--record", older, "--clip", dir + "/missing/clip.gif"}, dir + "/missing/clip.gif: cannot be written"},
      {{"--record", older, "--clip", "/dev/full"}, "/dev/full: cannot be written (No space left on device)"},
      {{"--record", older, "--clip", dir + "/folder"}, dir + "/folder: cannot be written"},
      {{"--record", dir + "/missing/session.zws", "--clip", olderClip}, dir + "/missing/session.zws: cannot be written"},
      {{"--record", "/dev/full", "--clip", olderClip}, "/dev/full: cannot be written (No space left on device)"},
      {{"--script", dir + "/bad-shot.zws", "--record", older, "--clip", olderClip}, "screenshot '../a.png'"},
  };
  for (const Case& c : cases) {
    std::ofstream(older) << "# an older recording\nkey Enter\n";
    std::ofstream(olderClip) << "GIF89a, an older clip";
    std::vector<std::string> args = {"--headless", "--script", dir + "/script.zws"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult run = RunZwirbel(args);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "nothing started: " << c.message;
    EXPECT_EQ(ReadFile(older), "# an older recording\nkey Enter\n") << c.message;
    EXPECT_EQ(ReadFile(olderClip), "GIF89a, an older clip") << c.message;
  }
  EXPECT_EQ(ReadFile(dir + "/script.zws"), ScriptToMainMenu() + ScriptEnd);
}

}  // namespace

// A recording that runs out of room (here a limit on the size of files) keeps the
// lines it had whole, cut back to the last of them, and replays up to there; the
// game goes on and the headless run ends with exit code 4.
TEST(OutputFileTest, ARecordingCutByAWriteFailureEndsOnAWholeLineAndReplays) {
  std::string script = ScriptToMainMenu();
  for (int i = 0; i < 300; ++i) script += "wait 20\nmove " + std::to_string(100 + i) + " 200\n";
  script += ScriptEnd;
  const std::string dir = MakeTempDir();
  std::ofstream(dir + "/script.zws") << script;
  const ProgramResult whole = RunZwirbel(
      {"--headless", "--clock", Noon, "--script", "script.zws", "--record", "whole.zws"}, dir);
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  ASSERT_GT(ReadFile(dir + "/whole.zws").size(), 4096u) << "the limit cuts it in the middle";
  // SIGXFSZ as a shell leaves it: the program takes the limit as a failed write.
  const int status = std::system(("cd " + dir + " && ulimit -f 2 && exec " +
                                  ZWIRBEL_BINARY + " --headless --clock '" + Noon +
                                  "' --script script.zws --record cut.zws >out.txt 2>err.txt")
                                     .c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
  EXPECT_EQ(ReadFile(dir + "/err.txt"), "zwirbel: recording cut.zws: cannot be written (File too large); it ends here\n");
  EXPECT_EQ(ReadFile(dir + "/out.txt"), whole.out) << "the game went on to its end";
  const std::string cut = ReadFile(dir + "/cut.zws");
  ASSERT_TRUE(cut.ends_with("\n")) << cut;
  const std::vector<std::string> wholeLines = CommandLines(ReadFile(dir + "/whole.zws")),
                                 cutLines = CommandLines(cut);
  ASSERT_GT(cutLines.size(), 10u);
  ASSERT_LT(cutLines.size(), wholeLines.size());
  EXPECT_TRUE(std::equal(cutLines.begin(), cutLines.end(), wholeLines.begin()));
  // Its replay plays every line, then runs out of them while the program waits.
  const ProgramResult replay = RunZwirbel({"--headless", "--clock", Noon, "--script", "cut.zws"}, dir);
  EXPECT_EQ(replay.exitCode, 3) << replay.err;
  EXPECT_EQ(replay.err, "zwirbel: the script has ended while the program waits for input\n");
}

// A file system that tells of a lost write only when the file is closed (NFS, a full
// quota; here a shim loaded into the program): the recording, the clip or the
// screenshot is lost, and the headless run ends with exit code 4 and the reason.
TEST(OutputFileTest, AFileThatFailsToCloseIsAFailedWrite) {
  struct Case {
    std::string ending, message;
  };
  const Case cases[] = {
      {"/session.zws", "zwirbel: recording session.zws: cannot be written (Input/output error)\n"},
      {"/clip.gif", "zwirbel: clip clip.gif: cannot be written (Input/output error)\n"},
      {".png.part", "zwirbel: screenshot shot.png: Input/output error\n"},
  };
  const std::string script = ScriptToMainMenu() + "screenshot shot.png\n" + ScriptEnd;
  // The address sanitizer's runtime comes after the shim in the list of libraries.
  const char* set = std::getenv("ASAN_OPTIONS");
  const std::optional<std::string> sanitizer = set ? std::optional<std::string>(set) : std::nullopt;
  ::setenv("ASAN_OPTIONS", (sanitizer.value_or("") + ":verify_asan_link_order=0").c_str(), 1);
  ::setenv("LD_PRELOAD", ZWIRBEL_CLOSE_FAILS, 1);
  for (const Case& c : cases) {
    ::setenv("ZWIRBEL_CLOSE_FAILS", c.ending.c_str(), 1);
    const ProgramResult run = RunHeadless(script, {"--record", "session.zws", "--clip", "clip.gif"});
    EXPECT_EQ(run.exitCode, 4) << c.ending;
    EXPECT_EQ(run.err, c.message);
  }
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("ZWIRBEL_CLOSE_FAILS");
  if (sanitizer) {
    ::setenv("ASAN_OPTIONS", sanitizer->c_str(), 1);
  } else {
    ::unsetenv("ASAN_OPTIONS");
  }
}

// A recording or a clip into a pipe that nobody reads: a stop signal ends the run
// blocked in its write, by that signal and with nothing more to say.
TEST(OutputFileTest, AStopSignalEndsARunBlockedOnAPipeNobodyReads) {
  std::string script = ScriptToMainMenu();
  for (int i = 0; i < 2000; ++i) script += "wait 20\nmove " + std::to_string(100 + i % 300) + " 200\n";
  for (const std::string output : {"--record", "--clip"}) {
    SCOPED_TRACE(output);
    const std::string dir = MakeTempDir();
    std::ofstream(dir + "/script.zws") << script;
    ASSERT_EQ(::mkfifo((dir + "/pipe.gif").c_str(), 0600), 0);
    // The pipe made small before the program opens it: with more than that written, it
    // could no longer shrink and would keep 64 KiB, which the whole recording fits in.
    const int pipe = ::open((dir + "/pipe.gif").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(::fcntl(pipe, F_SETPIPE_SZ, 4096), 0) << std::strerror(errno);
    int feed = -1;
    const pid_t child = SpawnZwirbel({"--headless", "--script", "script.zws", output, "pipe.gif"}, dir, feed);
    ASSERT_GT(child, 0);
    const auto blockedInItsWrite = [&] { return ReadFile("/proc/" + std::to_string(child) + "/wchan").ends_with("pipe_write"); };
    for (int i = 0; i < 3000 && !blockedInItsWrite(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(blockedInItsWrite()) << ReadFile(dir + "/err.txt");
    ::kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1000 && ::waitpid(child, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "still blocked: " << status;
    ::close(pipe);  // a program still blocked ends on the broken pipe
    ::close(feed);
    if (!WIFSIGNALED(status)) ::waitpid(child, &status, 0);
    EXPECT_EQ(ReadFile(dir + "/err.txt"), "");
  }
}

// A small file system of our own (mounting it needs root: skipped without), full or
// read-only. A clip or a recording that takes nothing there, and a screenshot
// folder that takes no files, are errors before anything starts (exit code 2).
class MountedFolder {
 public:
  explicit MountedFolder(const std::string& options) : path_(MakeTempDir()) {
    mounted_ = std::system(("mount -t tmpfs -o " + options + " zwirbel-test " + path_ + " 2>/dev/null").c_str()) == 0;
  }
  ~MountedFolder() {
    if (mounted_) std::system(("umount " + path_).c_str());
  }
  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// A disk that fills up while the tour is played: the clip ends after its last whole
// frame with the end of the file, the recording after its last whole line, and
// the screenshots that found no room are lost: exit code 4.
TEST(OutputFileTest, ADiskThatFillsUpLeavesAWholeClipAndRecording) {
  const MountedFolder small("size=256k");
  if (!small.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted";
  const ProgramResult run = RunZwirbel({"--headless", "--clock", Noon, "--script",
                                        std::string(ZWIRBEL_SOURCE_DIR) + "/demos/tour.zws", "--record",
                                        "session.zws", "--clip", "tour.gif"},
                                       small.Path());
  EXPECT_EQ(run.exitCode, 4) << run.err;
  EXPECT_NE(run.err.find("zwirbel: clip tour.gif: cannot be written (No space left on device); it ends here\n"),
            std::string::npos) << run.err;
  const GifClip clip = ReadGif(small.Path() + "/tour.gif");
  EXPECT_TRUE(clip.valid && !clip.frames.empty());
  EXPECT_TRUE(ReadFile(small.Path() + "/session.zws").ends_with("\n"));
}

TEST(OutputFileTest, AFullOrReadOnlyFileSystemIsFoundBeforeAnythingStarts) {
  const MountedFolder full("size=16k"), readOnly("ro,size=16k");
  if (!full.Mounted() || !readOnly.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted";
  std::system(("dd if=/dev/zero of=" + full.Path() + "/filler bs=4k 2>/dev/null").c_str());
  const std::string dir = MakeTempDir();
  std::ofstream(dir + "/script.zws") << ScriptToMainMenu() << ScriptEnd;
  std::ofstream(dir + "/shot.zws") << "wait 900\nscreenshot shots/a.png\nclose\n";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--script", "script.zws", "--record", full.Path() + "/session.zws"},
       full.Path() + "/session.zws: cannot be written (No space left on device)"},
      {{"--script", "script.zws", "--clip", full.Path() + "/clip.gif"},
       full.Path() + "/clip.gif: cannot be written (No space left on device)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult run = RunZwirbel(args, dir);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_EQ(run.err, "zwirbel: " + c.message + "\n");
    EXPECT_EQ(run.out, "") << "nothing started: " << c.message;
  }
  // Played in a folder of the read-only file system.
  const ProgramResult run = RunZwirbel({"--headless", "--script", dir + "/shot.zws"}, readOnly.Path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "zwirbel: " + dir +
                         "/shot.zws:2: screenshot 'shots/a.png': its folder cannot be written (Read-only file system)\n");
}
