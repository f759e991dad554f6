// The files a run writes, through the real program: no output overwrites another
// or the script, however its name is spelt, and a script's screenshots stay inside
// the folder it is played in, through symbolic links and a race with them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/gif_reader.h"
#include "support/program_run.h"

namespace {

// Every file and folder under `dir`, by its path relative to it.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    entries.push_back(std::filesystem::relative(entry.path(), dir).string());
  }
  return entries;
}

// A screenshot line that names the script, the recording or the clip, spelt as it
// is or otherwise, through a link that dangles until the clip is made, or a hard
// link: refused at its line (exit 2), before anything starts where the script is a
// file; through a pipe at the line, the recording and the clip left whole.
TEST(OutputFilesTest, AScreenshotNeverOverwritesTheScriptTheRecordingOrTheClip) {
  const struct {
    std::string name, overwritten;
  } cases[] = {
      {"rec.zws", "the recording"},       {"./clip.gif", "the clip"},
      {".//me.zws", "the script"},    {"later.gif", "the clip"},
      {"hard.zws", "the script"},
  };
  for (const auto& [name, overwritten] : cases) {
    SCOPED_TRACE(name);
    const std::string dir = MakeTempDir();
    std::filesystem::create_symlink("clip.gif", dir + "/later.gif");
    // Read as the run goes on, past the first line, which a piped script reads at once.
    const std::string script = "wait 2500\nkey Enter\nwait 500\nscreenshot " + name + "\nclose\n";
    std::ofstream(dir + "/me.zws") << script;
    std::filesystem::create_hard_link(dir + "/me.zws", dir + "/hard.zws");
    const std::string reason = ":4: screenshot '" + name + "': it would overwrite " + overwritten + "\n";
    const ProgramResult run =
        RunZwirbel({"--headless", "--script", "me.zws", "--record", "rec.zws", "--clip", "clip.gif"}, dir);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "zwirbel: me.zws" + reason);
    EXPECT_EQ(run.out, "") << "nothing started";
    EXPECT_EQ(ReadFile(dir + "/me.zws"), script);
    if (overwritten == "the script") continue;  // piped, it is no file

    const ProgramResult piped = RunZwirbel(
        {"--headless", "--script", "-", "--record", "rec.zws", "--clip", "clip.gif"}, dir, false, script);
    EXPECT_EQ(piped.exitCode, 2);
    EXPECT_EQ(piped.err, "zwirbel: standard input" + reason);
    EXPECT_TRUE(ReadFile(dir + "/rec.zws").starts_with("# Zwirbel")) << "the recording is no picture";
    const GifClip clip = ReadGif(dir + "/clip.gif");
    EXPECT_TRUE(clip.valid && !clip.frames.empty()) << "the clip is no picture";
    EXPECT_EQ(ReadFile(dir + "/me.zws"), script);
  }
}

// Names that are not the script's or each other's as written, but the same new file.
TEST(OutputFilesTest, TwoSpellingsOfOneNewFileAreACommandLineError) {
  const std::string dir = MakeTempDir();
  std::filesystem::create_directory(dir + "/sub");
  std::filesystem::create_symlink("target.gif", dir + "/dangling.gif");
  std::ofstream(dir + "/me.zws") << "wait 2500\nclose\n";
  const std::pair<std::string, std::string> cases[] = {
      {"x.gif", "./x.gif"}, {"sub/../y.gif", "y.gif"}, {"dangling.gif", "target.gif"}, {"sub//z.gif", "sub/z.gif"}};
  for (const auto& [recording, clip] : cases) {
    const ProgramResult run =
        RunZwirbel({"--headless", "--script", "me.zws", "--record", recording, "--clip", clip}, dir);
    EXPECT_EQ(run.exitCode, 2) << recording << " " << clip;
    EXPECT_EQ(run.err, "zwirbel: " + clip + ": the clip would overwrite the recording\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(Entries(dir).size(), 3u) << "nothing made beside sub, the link and the script";
}

// A folder of a screenshot's name that is a symbolic link, even to a folder beside
// the current one, is never followed: a script file is refused before anything
// starts, a piped one loses the picture (exit 4); nothing lands or is made there.
TEST(OutputFilesTest, AScreenshotNeverLeavesTheCurrentFolderThroughASymbolicLink) {
  for (const std::string name : {"sub/x.png", "sub/new/deep/y.png", "in/sub/z.png"}) {
    SCOPED_TRACE(name);
    const std::string dir = MakeTempDir();
    std::filesystem::create_directories(dir + "/out");
    std::filesystem::create_directories(dir + "/play/in");
    std::filesystem::create_directory_symlink("../out", dir + "/play/sub");
    std::filesystem::create_directory_symlink("../../out", dir + "/play/in/sub");
    const std::string script = "wait 2500\nscreenshot " + name + "\nclose\n";
    std::ofstream(dir + "/play/test.zws") << script;
    const std::string link = name.substr(0, name.find('/', name.starts_with("in/") ? 3 : 0));
    const std::string reason = "screenshot '" + name + "': " + link + " is a symbolic link, which a screenshot never follows\n";
    const ProgramResult run = RunZwirbel({"--headless", "--script", "test.zws"}, dir + "/play");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "zwirbel: test.zws:2: " + reason);
    const ProgramResult piped = RunZwirbel({"--headless", "--script", "-"}, dir + "/play", false, script);
    EXPECT_EQ(piped.exitCode, 4);
    EXPECT_EQ(piped.err, "zwirbel: screenshot " + name + ": " + link +
                             " is a symbolic link, which a screenshot never follows\n");
    EXPECT_EQ(Entries(dir + "/out"), std::vector<std::string>{});
  }
}

// Another program swaps a folder of the screenshots' names with a link to a folder
// outside, again and again, while 600 screenshots are written: each lands inside
// or is lost, none outside, and no temporary file is left anywhere.
TEST(OutputFilesTest, AFolderSwappedWithALinkWhileScreenshotsAreWrittenKeepsThemInside) {
  const std::string dir = MakeTempDir();
  std::filesystem::create_directories(dir + "/out");
  std::filesystem::create_directories(dir + "/play/shots");
  std::filesystem::create_directory_symlink("../out", dir + "/play/link");
  std::string script = "wait 2500\n";
  for (int i = 0; i < 600; ++i) script += "screenshot shots/" + std::to_string(i) + ".png\n";
  script += "close\n";
  std::atomic<bool> running = true;
  std::atomic<int> swaps = 0;
  std::thread swapper([&] {
    const std::string shots = dir + "/play/shots", link = dir + "/play/link";
    while (running) {
      if (::renameat2(AT_FDCWD, shots.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  const ProgramResult run = RunZwirbel({"--headless", "--script", "-"}, dir + "/play", false, script);
  running = false;
  swapper.join();
  ASSERT_GT(swaps, 100) << "the race ran";
  EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 4) << run.exitCode << " " << run.err;
  EXPECT_EQ(Entries(dir + "/out"), std::vector<std::string>{}) << "written outside";
  for (const std::string& entry : Entries(dir)) EXPECT_FALSE(entry.ends_with(".part")) << entry;
}

// Names whose last part is no file's, and one whose carriage return a recording
// could not keep (its replay would read it as part of the line's end).
TEST(OutputFilesTest, AScreenshotNameThatEndsInNoFileIsAScriptError) {
  const struct {
    std::string name, shown, reason;
  } cases[] = {
      {"shots/", "shots/", "the name must end in a file's name"},
      {"shots/.", "shots/.", "the name must end in a file's name"},
      {"x.png\r", "x.png\\x0D", "the name ends in a carriage return"},
  };
  for (const auto& [name, shown, reason] : cases) {
    const std::string dir = MakeTempDir();
    std::ofstream(dir + "/test.zws") << "wait 900\nscreenshot " << name << "\r\nclose\n";
    const ProgramResult run = RunZwirbel({"--headless", "--script", "test.zws"}, dir);
    EXPECT_EQ(run.exitCode, 2) << name;
    EXPECT_EQ(run.err, "zwirbel: test.zws:2: screenshot '" + shown + "': " + reason + "\n") << name;
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"test.zws"}) << name << ": no folder made";
  }
}

}  // namespace
