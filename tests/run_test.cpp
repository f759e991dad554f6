#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "shell/run.h"
#include "support/program_run.h"
#include "support/x_display.h"

namespace {

using namespace std::string_literals;

ClockReading At(int year, int month, int day, int hour, int minute, int second = 0) {
  auto u = [](int v) { return static_cast<uint16_t>(v); };
  return ClockReading{ClockDate{u(year), u(month), u(day), 0}, ClockTime{u(hour), u(minute), u(second), 0}};
}

// What a game ended within its first minute writes: the greeting and the farewell.
std::string TranscriptOfAQuickGame(const std::string& name) {
  return "Zwirbel Version 1.0 Beta (Deutsche Version)\nVon QX Computerprogramme\n"
         "Sie haben 0 Tage, 0 Stunden und 0 Minuten gespielt!\nDie Rorudivu hofft " + name +
         " bald wieder zu sehen.\n";
}

struct ElapsedCase {
  ClockReading start, end;
  long days, hours, minutes;
};

TEST(RunTest, ElapsedPlayTimeCountsFullDatesToTheMinute) {
  const ElapsedCase cases[] = {
      {At(2026, 5, 4, 23, 50), At(2026, 5, 5, 0, 10), 0, 0, 20},
      {At(2026, 5, 4, 10, 40), At(2026, 5, 4, 12, 5), 0, 1, 25},
      {At(2026, 4, 30, 22, 0), At(2026, 5, 1, 23, 30), 1, 1, 30},
      {At(2026, 5, 4, 10, 40, 1), At(2026, 5, 4, 10, 40, 59), 0, 0, 0},
      {At(2026, 12, 31, 23, 59, 59), At(2027, 1, 1, 0, 1, 0), 0, 0, 2},
      {At(2028, 2, 28, 12, 0), At(2028, 3, 1, 12, 0), 2, 0, 0},
      {At(2026, 5, 4, 12, 0), At(2026, 5, 4, 11, 0), 0, 0, 0},  // clock set back
      {At(2026, 5, 4, 12, 0), At(2026, 6, 4, 13, 1), 31, 1, 1},
  };
  for (const ElapsedCase& c : cases) {
    PlayTime played = ElapsedPlayTime(c.start, c.end);
    EXPECT_EQ(played.days, c.days);
    EXPECT_EQ(played.hours, c.hours);
    EXPECT_EQ(played.minutes, c.minutes);
  }
}

struct CommandLineCase {
  std::vector<std::string> args;
  std::string named;  // what the line on stderr names
};

// No byte of a message is a control character, but the line end.
bool PrintableLine(const std::string& text) {
  return !text.empty() && text.back() == '\n' &&
         std::none_of(text.begin(), text.end() - 1,
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

TEST(RunTest, BadCommandLinesExitWithCodeTwo) {
  const CommandLineCase cases[] = {
      {{"--bogus"}, "'--bogus'"},
      {{"--script"}, "'--script'"},
      {{"--headless"}, "'--headless'"},
      {{"--headless", "--script", "x.zws", "--clock", "tomorrow"}, "'--clock'"},
      {{"--clock", "2026-01-01 10:00:00"}, "'--clock'"},
      {{"--scale", "0"}, "'--scale'"},
      {{"--speed", "3", "--script", "x.zws"}, "option '--speed' needs 1, 2, 4 or 8"},
      {{"--speed", "16", "--script", "x.zws"}, "option '--speed' needs 1, 2, 4 or 8"},
      {{"--speed", "4"}, "option '--speed' goes with --script"},
      {{"--scale="}, "option '--scale' needs a value"},
      {{"--bogus=3"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--headless=yes"}, "option '--headless' takes no value"},
      {{"--sc=2"}, "ambiguous option '--sc'"},
      {{"game.zws"}, "unexpected argument 'game.zws'"},
      {{"--scale=2", "--", "--fullscreen"}, "unexpected argument '--fullscreen'"},
      {{"--clip", "x.png"}, "option '--clip' needs a file name ending in .gif"},
      {{"--clip=.gif"}, "option '--clip' needs a file name ending in .gif"},
      // What the command line names is shown with its control characters escaped.
      {{"--b\x1B[2Jogus"}, "unknown option '--b\\x1B[2Jogus'"},
      {{"game\x07.zws"}, "unexpected argument 'game\\x07.zws'"},
  };
  for (const CommandLineCase& c : cases) {
    ProgramResult run = RunZwirbel(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.named;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_TRUE(PrintableLine(run.err)) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(RunTest, BadScriptsExitWithCodeTwoNamingFileAndLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"wait 10\njump 3\n", "test.zws:2: unknown command 'jump'"},
      {"# fine\n\nkey Hyper\n", "test.zws:3: unknown key 'Hyper'"},
      {"wait soon\n", "test.zws:1: wait needs a number of milliseconds"},
      {"click 10\n", "test.zws:1: click needs X Y [BUTTON]"},
      {"press thumb\n", "test.zws:1: press needs a button"},
      {"wait 10\nkey a\0b\n"s, "test.zws:2: the line holds a NUL byte"},
      {"wait 10\ntype Stra\xDF" "e\n", "test.zws:2: the line is not valid UTF-8"},
      {"wait 10\n# " + std::string(65535, 'x') + "\nkey a\n", "test.zws:2: the line is longer than 64 KiB"},
      {"wait 10\nj\x1B[2J\x7Fu\xC2\x85mp 3\n", "test.zws:2: unknown command 'j\\x1B[2J\\x7Fu\\u{0085}mp'"},
      {"click 1 2 # \x01\nwait 1 \x02\n", "test.zws:2: wait needs a number of milliseconds"},
      // The byte-order mark is skipped at the start only.
      {"\xEF\xBB\xBFwait 1\n\xEF\xBB\xBFwait 1\n", "test.zws:2: unknown command '\xEF\xBB\xBFwait'"},
      // What follows a blank and "#" is a comment everywhere but in a type line.
      {"wait 10 # ms\nscreenshot # a.png\n", "test.zws:2: screenshot needs a file name"},
      {"close # now\nkey a b\n", "test.zws:2: key takes one key name"},
  };
  for (const auto& [script, reason] : cases) {
    ProgramResult run = RunHeadless(script);
    EXPECT_EQ(run.exitCode, 2) << reason;
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    EXPECT_TRUE(PrintableLine(run.err)) << run.err;
    EXPECT_EQ(run.out, "");
  }
  ProgramResult missing = RunZwirbel({"--headless", "--script", "/nonexistent/x.zws"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("/nonexistent/x.zws: cannot be read"), std::string::npos);
}

TEST(RunTest, AFolderAsScriptIsUnreadableBeforeTheProgramStarts) {
  const std::string folder = MakeTempDir();
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  ::unsetenv("DISPLAY");  // in the window, graphics would fail with 1 if it ever started
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--headless", "--script", folder}, {"--script", folder}}) {
    ProgramResult run = RunZwirbel(args);
    EXPECT_EQ(run.exitCode, 2) << args.front();
    EXPECT_EQ(run.err, "zwirbel: " + folder + ": cannot be read (Is a directory)\n");
    EXPECT_EQ(run.out, "");
  }
  if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
}

// A script that is not a regular file is read as it goes: its lines apply up to a bad
// one, which ends the run there, before it would apply.
TEST(RunTest, AStreamedScriptPlaysUpToItsFirstBadLine) {
  const std::string startUp = "Zwirbel Version 1.0 Beta (Deutsche Version)\nVon QX Computerprogramme\n";
  struct StreamCase {
    std::string path, input;
    int exitCode;
    std::string err;
  } cases[] = {
      {"-", "wait 900\nscreenshot a.png\nwait 100\nscreenshot b.png\0\n"s, 2,
       "zwirbel: standard input:4: the line holds a NUL byte\n"},
      {"-", "wait 900\nscreenshot a.png\n\nwait 100\nscreenshot b.png\xFF\n", 2,
       "zwirbel: standard input:5: the line is not valid UTF-8\n"},
      {"-", "wait 900\nscreenshot a.png\nwait 100\n" + std::string(1 << 20, 'b'), 2,
       "zwirbel: standard input:4: the line is longer than 64 KiB\n"},
      {"-", "wait 900\nscreenshot a.png\nwait 1\n", 3,
       "zwirbel: the script has ended while the program waits for input\n"},
      // An endless device: never held in memory, its first line is already bad.
      {"/dev/zero", "", 2, "zwirbel: /dev/zero:1: the line holds a NUL byte\n"},
  };
  for (const StreamCase& c : cases) {
    ProgramResult run = RunZwirbel({"--headless", "--script", c.path}, "", false, c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.err;
    EXPECT_EQ(run.err, c.err);
    const bool started = c.path == "-";
    EXPECT_EQ(run.out, started ? startUp : "");
    EXPECT_EQ(ReadPng(run.dir + "/a.png").Valid(), started) << c.err;
    EXPECT_FALSE(std::filesystem::exists(run.dir + "/b.png")) << c.err;
  }
}

TEST(RunTest, CommentsBlankLinesLineEndsAndTheByteOrderMark) {
  ProgramResult run = RunHeadless(
      "\xEF\xBB\xBF# a whole run\r\n"
      "wait 900 # the text screen\r\n"
      "screenshot shots/text.png # at start\n"
      " \t\r\n"
      "\t# " + std::string(65533, 'x') + "\r\n"  // the longest line there may be
      "wait 1200\nkey Enter # past the logo\n"
      "type Anna # B\n"
      "key # # the key itself\n"
      "key Enter\n"
      "wait 300\nclick 320 455 # Ende\nkey Enter\n",
      {"--clock", "2026-04-30 22:00:00"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, TranscriptOfAQuickGame("Anna # B#"));
  EXPECT_TRUE(ReadPng(run.dir + "/shots/text.png").Valid());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.dir + "/shots"),
                          std::filesystem::directory_iterator()),
            1);
}

// The exit code of the program run with `option`, its standard output a pipe that
// nobody reads any more, SIGPIPE as a shell leaves it.
int ExitCodeIntoAClosedPipe(const std::string& option) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  ::close(pipeEnds[0]);
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execl(ZWIRBEL_BINARY, ZWIRBEL_BINARY, option.c_str(), nullptr);
    _exit(127);
  }
  ::close(pipeEnds[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RunTest, HelpAndVersion) {
  const std::pair<std::string, std::string> cases[] = {
      {"--help", "--headless"}, {"-h", "--headless"}, {"--version", "1.0 Beta"}, {"-V", "1.0 Beta"}};
  for (const auto& [option, shown] : cases) {
    ProgramResult run = RunZwirbel({option});
    EXPECT_EQ(run.exitCode, 0) << option;
    EXPECT_NE(run.out.find(shown), std::string::npos) << option;
    EXPECT_EQ(run.err, "") << option;
    // With standard output closed the run cannot claim success.
    ProgramResult closed = RunZwirbel({option}, "", true);
    EXPECT_NE(closed.exitCode, 0) << option;
    EXPECT_NE(closed.err.find("standard output"), std::string::npos) << closed.err;
    // Nor with standard output full.
    const std::string err = MakeTempDir() + "/err.txt";
    const int status = std::system(
        (std::string(ZWIRBEL_BINARY) + " " + option + " >/dev/full 2>" + err).c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << option;
    EXPECT_EQ(ReadFile(err), "zwirbel: standard output cannot be written (No space left on device)\n");
    EXPECT_EQ(ExitCodeIntoAClosedPipe(option), 74) << option << ": not killed by SIGPIPE";
  }
}

TEST(RunTest, AScreenshotThatCannotBeWrittenGivesItsReasonAndExitCodeFour) {
  struct ShotCase {
    std::string file, reason;
  } cases[] = {
      {"blocker/a.png", "Not a directory"},
      {"folder", "Is a directory"},
  };
  for (const ShotCase& c : cases) {
    const std::string dir = MakeTempDir();
    std::ofstream(dir + "/blocker") << "a file, not a folder";
    std::filesystem::create_directory(dir + "/folder");
    std::ofstream(dir + "/test.zws") << "wait 900\nscreenshot " << c.file
                                     << "\nscreenshot shots/after.png\n"
                                     << "wait 1200\nkey Enter\ntype Anna\nkey Enter\n"
                                     << "wait 300\nclick 320 455\nkey Enter\n";
    ProgramResult run = RunZwirbel({"--headless", "--script", "test.zws"}, dir);
    EXPECT_EQ(run.exitCode, 4) << c.file;
    EXPECT_EQ(run.err, "zwirbel: screenshot " + c.file + ": " + c.reason + "\n");
    // The run went on to its normal end, with the other pictures.
    EXPECT_NE(run.out.find("Die Rorudivu hofft Anna bald wieder zu sehen."), std::string::npos);
    EXPECT_TRUE(ReadPng(dir + "/shots/after.png").Valid()) << c.file;
  }
  // A picture cut short (here by a limit on the size of files) is not left behind,
  // and the file it was to replace stays as it was.
  const std::string dir = MakeTempDir();
  std::ofstream(dir + "/test.zws") << "wait 900\nscreenshot a.png\nscreenshot made/deep/b.png\nscreenshot old.png\nclose\n";
  std::ofstream(dir + "/old.png") << "an older picture";
  const int status = std::system(("cd " + dir + " && ulimit -f 2 && trap '' XFSZ && exec " +
                                  ZWIRBEL_BINARY + " --headless --script test.zws >/dev/null 2>err.txt")
                                     .c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
  EXPECT_EQ(ReadFile(dir + "/err.txt"),
            "zwirbel: screenshot a.png: File too large\nzwirbel: screenshot made/deep/b.png: File too large\n"
            "zwirbel: screenshot old.png: File too large\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/a.png"));
  EXPECT_EQ(ReadFile(dir + "/old.png"), "an older picture");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
            3) << "no half-written file beside the script, its stderr and the old picture, nor a folder made for one";
}

// A lost screenshot is told by exit code 4 also where the run ends otherwise: its
// script run out while the program waits (3), Ctrl-Break (255).
TEST(RunTest, ALostScreenshotIsExitCodeFourHoweverTheRunEnds) {
  const std::pair<std::string, int> ends[] = {{"", 3}, {"key Ctrl-Break\n", 255}};
  for (const auto& [end, otherwise] : ends) {
    const std::string dir = MakeTempDir();
    std::filesystem::create_directory(dir + "/folder");
    const std::string script = "wait 900\nscreenshot folder\nwait 1200\n" + end;
    std::ofstream(dir + "/test.zws") << script;
    const ProgramResult run = RunZwirbel({"--headless", "--script", "test.zws"}, dir);
    EXPECT_EQ(run.exitCode, 4) << "not " << otherwise;
    EXPECT_TRUE(run.err.starts_with("zwirbel: screenshot folder: Is a directory\n")) << run.err;
    std::ofstream(dir + "/test.zws") << "wait 900\nscreenshot fine.png\nwait 1200\n" + end;
    EXPECT_EQ(RunZwirbel({"--headless", "--script", "test.zws"}, dir).exitCode, otherwise) << "with nothing lost";
  }
}

// A name from the script is shown with its control characters escaped: an escape
// sequence in it never reaches the terminal.
TEST(RunTest, AScreenshotsNameInItsMessageHasItsControlCharactersEscaped) {
  const std::string dir = MakeTempDir();
  std::ofstream(dir + "/blocker\x1b[2J") << "a file, not a folder";
  std::ofstream(dir + "/test.zws") << "wait 900\nscreenshot blocker\x1b[2J/a\x07.png\nclose\n";
  const ProgramResult run = RunZwirbel({"--headless", "--script", "test.zws"}, dir);
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(run.err, "zwirbel: screenshot blocker\\x1B[2J/a\\x07.png: Not a directory\n");
}

// So is a font's path, from --data-dir: a font that is no font is named in its warning.
TEST(RunTest, AFontsPathInItsWarningHasItsControlCharactersEscaped) {
  const std::string dir = MakeTempDir();
  ::mkdir((dir + "/fonts\x1b[2J").c_str(), 0755);
  std::ofstream(dir + "/fonts\x1b[2J/GOTH.CHR") << "no font";
  const ProgramResult run =
      RunZwirbel({"--headless", "--data-dir", "fonts\x1b[2J", "--script", "-"}, dir, false, "wait 3000\nclose\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "zwirbel: font fonts\\x1B[2J/GOTH.CHR: not a valid stroked font; texts in the bitmap font\n");
}

// A symbolic link where the picture goes is replaced by the picture; what it
// pointed to is left alone.
TEST(RunTest, AScreenshotReplacesASymbolicLinkInTheWayInsteadOfFollowingIt) {
  const std::string dir = MakeTempDir();
  std::ofstream(dir + "/precious.txt") << "not a picture";
  std::filesystem::create_symlink("precious.txt", dir + "/shot.png");
  std::ofstream(dir + "/test.zws") << "wait 900\nscreenshot shot.png\nclose\n";
  const ProgramResult run = RunZwirbel({"--headless", "--script", "test.zws"}, dir);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(std::filesystem::is_symlink(dir + "/shot.png"));
  EXPECT_TRUE(ReadPng(dir + "/shot.png").Valid());
  EXPECT_EQ(ReadFile(dir + "/precious.txt"), "not a picture");
}

// A script from someone else writes nowhere but below the folder it is played in:
// an absolute name or one that climbs out with ".." is an error at its line, before
// anything starts; a file read as a stream stops there, before the line applies.
TEST(RunTest, AScreenshotNameOutsideTheCurrentFolderIsAScriptError) {
  const std::string names[] = {"/dev/full", "/tmp/zwirbel-outside.png", "../outside.png",
                               "shots/../../outside.png", "..", "shots/.."};
  for (const std::string& name : names) {
    const std::string dir = MakeTempDir();
    std::filesystem::create_directory(dir + "/inner");
    std::ofstream(dir + "/inner/test.zws") << "wait 900\nscreenshot ok.png\nscreenshot " << name << "\nclose\n";
    const std::string reason =
        ":3: screenshot '" + name + "': the name must be a relative path inside the current folder\n";
    const ProgramResult run = RunZwirbel({"--headless", "--script", "test.zws"}, dir + "/inner");
    EXPECT_EQ(run.exitCode, 2) << name;
    EXPECT_EQ(run.err, "zwirbel: test.zws" + reason) << name;
    EXPECT_EQ(run.out, "") << name << ": nothing started";
    EXPECT_FALSE(std::filesystem::exists(dir + "/inner/ok.png")) << name;
    // Through a pipe the script stops at the line, before it would apply.
    const ProgramResult piped =
        RunZwirbel({"--headless", "--script", "-"}, dir + "/inner", false, ReadFile(dir + "/inner/test.zws"));
    EXPECT_EQ(piped.exitCode, 2) << name;
    EXPECT_EQ(piped.err, "zwirbel: standard input" + reason) << name;
    EXPECT_TRUE(ReadPng(dir + "/inner/ok.png").Valid()) << name;
    EXPECT_EQ(ScreenshotNames(dir), std::vector<std::string>{"inner/ok.png"}) << name;
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/zwirbel-outside.png"));
}

// Exit code 70 also for an allocation that fails before main, while the program's
// statics are made: under any limit on its address space the program either cannot
// be loaded at all (the loader's 127) or ends as documented, never by an abort. The
// limits tried are those just above the least the loader needs, where the statics fail.
TEST(RunTest, AnAllocationThatFailsBeforeMainEndsWithExitCodeSeventy) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs far more address space than any limit tried";
#endif
  const std::string err = MakeTempDir() + "/err.txt";
  const auto runUnder = [&](long kib) {
    const int status = std::system(("ulimit -v " + std::to_string(kib) + " && exec " + ZWIRBEL_BINARY +
                                    " --version >/dev/null 2>" + err).c_str());
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
  };
  long loadable = 4096;
  while (loadable < 1 << 20 && runUnder(loadable) == 127) loadable += 256;
  ASSERT_LT(loadable, 1 << 20) << "the program could not be loaded under any limit";
  int failuresBeforeMain = 0;
  for (long kib = loadable - 256; kib < loadable + 512; kib += 4) {
    const int code = runUnder(kib);
    EXPECT_TRUE(code == 0 || code == 70 || code == 127) << kib << " KiB: " << code << ", " << ReadFile(err);
    if (code == 70) {
      EXPECT_EQ(ReadFile(err).rfind("zwirbel: internal failure: ", 0), 0u) << ReadFile(err);
      ++failuresBeforeMain;
    }
  }
  EXPECT_GT(failuresBeforeMain, 0) << "no limit made an allocation fail before main";
}

// Exit code 70: an exception that escapes, here out of memory: the program's data is
// limited, once it has started, to less than one more screenshot needs.
TEST(RunTest, RunningOutOfMemoryEndsWithOneLineAndExitCodeSeventy) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator reports running out of memory itself";
#endif
  const std::string dir = MakeTempDir();
  int in = -1;
  const pid_t child = SpawnZwirbel({"--headless", "--script", "-"}, dir, in);
  ASSERT_GT(child, 0);
  // The program waits for its script's first line on the pipe: loaded and ready.
  const std::string proc = "/proc/" + std::to_string(child);
  for (int tries = 0; tries < 1000 && ReadFile(proc + "/wchan").find("pipe_read") == std::string::npos;
       ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::istringstream status(ReadFile(proc + "/status"));
  long dataKiB = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmData:")) dataKiB = std::stol(line.substr(7));
  }
  ASSERT_GT(dataKiB, 0);
  const rlimit limit{static_cast<rlim_t>(dataKiB + 512) * 1024, static_cast<rlim_t>(dataKiB + 512) * 1024};
  ASSERT_EQ(::prlimit(child, RLIMIT_DATA, &limit, nullptr), 0);
  const std::string script = "wait 900\nscreenshot a.png\nclose\n";
  ASSERT_EQ(::write(in, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ::close(in);
  const std::optional<int> exitCode = WaitForExit(child, std::chrono::seconds(60));
  EXPECT_EQ(exitCode, 70);
  EXPECT_EQ(ReadFile(dir + "/err.txt"), "zwirbel: internal failure: out of memory\n");
  EXPECT_EQ(ReadFile(dir + "/out.txt"),
            "Zwirbel Version 1.0 Beta (Deutsche Version)\nVon QX Computerprogramme\n");
}

TEST(RunTest, ScriptFromStandardInput) {
  ProgramResult run = RunZwirbel({"--headless", "--script", "-"}, "",  false,
                                 "wait 2100\nscreenshot logo.png\nkey Enter\ntype Anna\n"
                                 "key Enter\nwait 300\nclick 320 455\nkey Enter\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Die Rorudivu hofft Anna bald wieder zu sehen."), std::string::npos);
  Image logo = ReadPng(run.dir + "/logo.png");
  ASSERT_TRUE(logo.Valid());
  EXPECT_EQ(logo.At(639, 479), 0x0000AAu);  // the blue background of the maker logo

  ProgramResult bad = RunZwirbel({"--headless", "--script=-"}, "", false, "wait 10\njump 3\n");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("standard input:2: unknown command 'jump'"), std::string::npos) << bad.err;
}

// Whether the process has a handler for SIGTERM, by the mask of caught signals
// the kernel shows.
bool CatchesSigterm(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  }
  return false;
}

// A stop signal ignored when the program starts (nohup; SIGINT for a shell's
// background job) stays ignored: the run goes on to the end its script gives it.
TEST(RunTest, AStopSignalIgnoredAtTheStartStaysIgnored) {
  for (const int signal : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string dir = MakeTempDir();
    int input = -1;
    ::signal(signal, SIG_IGN);
    const pid_t program = SpawnZwirbel({"--headless", "--script", "-"}, dir, input);
    ::signal(signal, SIG_DFL);
    ASSERT_GT(program, 0);
    // Once it catches SIGTERM, the program has set up its signals.
    while (!CatchesSigterm(program)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(program, signal);
    const std::string script = "wait 2500\nscreenshot after.png\nclose\n";
    EXPECT_EQ(::write(input, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    ::close(input);
    int status = 0;
    ::waitpid(program, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(ReadPng(dir + "/after.png").Valid());
  }
}

TEST(RunTest, ScriptEndingWhileTheProgramWaitsExitsWithCodeThree) {
  ProgramResult run = RunHeadless("wait 500\n");
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("script"), std::string::npos);
  EXPECT_EQ(run.out,
            "Zwirbel Version 1.0 Beta (Deutsche Version)\nVon QX Computerprogramme\n");
}

// A line that changes nothing while the program waits (here in the name entry) is
// still a line: the script goes on after it and has ended only after its last line.
TEST(RunTest, ALineThatChangesNothingAtAWaitIsPlayedAndTheScriptGoesOn) {
  struct Case {
    const char* before;  // what makes the line change nothing
    const char* line;
  };
  const Case cases[] = {
      {"press left\nwait 100\nmove 348 400\nwait 100\n", "click 348 400"},
      {"press right\nwait 100\n", "click 320 240 right"},
      {"move 100 100\nwait 100\n", "move 100 100"},
      {"move -50 -50\nwait 100\n", "move -60 -70"},  // both held at the edge
      {"press left\nwait 100\n", "press left"},
      {"", "release right"},
      {"", "key \xE2\x82\xAC"},  // the euro sign: not in code page 437
      {"", "type"},
      {"", "screenshot before.png"},
  };
  for (const Case& c : cases) {
    const ProgramResult run = RunHeadless("wait 1200\nkey Enter\nwait 3000\n"s + c.before +
                                          "wait 100\n" + c.line + "\nwait 100\nscreenshot after.png\n");
    EXPECT_EQ(run.exitCode, 3) << c.line << ": " << run.err;
    EXPECT_TRUE(ReadPng(run.dir + "/after.png").Valid()) << c.line << ": the script stopped at it";
  }
}

TEST(RunTest, NoDisplayFailsGraphicsWithExitCodeOne) {
  // No desktop at all, as on a server: no X display, no Wayland, no runtime directory.
  const char* const variables[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : variables) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::unsetenv(name);
  }
  ProgramResult run = RunZwirbel({});
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "Zwirbel Version 1.0 Beta (Deutsche Version)\nVon QX Computerprogramme\n"
            "BGI Error: Graphics not initialized (use InitGraph)\n");
  // Only the port's own line on stderr: the reason, and nothing from the libraries below.
  EXPECT_EQ(run.err.rfind("zwirbel: graphics: cannot open a window", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

// The port says why there is no window and what to do instead, once, before the game's
// own error. A run that can show nothing leaves the player's older recording and clip
// as they were, byte for byte, and leaves none where there was none.
TEST(RunTest, WithoutADesktopSaysWhyAndHowToPlayWithoutAWindowAndLeavesTheOutputsAsTheyWere) {
  struct Case {
    const char* display;  // nullptr: not set
    std::string why;
  };
  const Case cases[] = {
      {nullptr, "cannot open a window: neither DISPLAY nor WAYLAND_DISPLAY is set;"},
      {":4095", "cannot open a window: the X display :4095 could not be opened (SDL: "},
  };
  const std::string olderRecording = "# an older recording\nkey Enter\n", olderClip = "GIF89a, an older clip";
  const char* const variables[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : variables) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::unsetenv(name);
  }
  for (const Case& c : cases) {
    for (const bool older : {false, true}) {
      SCOPED_TRACE(std::string(c.display ? c.display : "no DISPLAY") + (older ? ", older files" : ", no files"));
      const std::string dir = MakeTempDir();
      if (older) {
        std::ofstream(dir + "/game.zws") << olderRecording;
        std::ofstream(dir + "/game.gif") << olderClip;
      }
      if (c.display) ::setenv("DISPLAY", c.display, 1);
      ProgramResult run = RunZwirbel({"--record", "game.zws", "--clip", "game.gif"}, dir);
      ::unsetenv("DISPLAY");
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.out,
                "Zwirbel Version 1.0 Beta (Deutsche Version)\nVon QX Computerprogramme\n"
                "BGI Error: Graphics not initialized (use InitGraph)\n");
      EXPECT_EQ(run.err.rfind("zwirbel: graphics: " + c.why, 0), 0u) << run.err;
      EXPECT_NE(run.err.find("zwirbel --headless --script FILE\n"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
      std::set<std::string> left;
      for (const auto& entry : std::filesystem::directory_iterator(dir)) left.insert(entry.path().filename());
      const std::set<std::string> before = older ? std::set<std::string>{"game.gif", "game.zws"} : std::set<std::string>{};
      EXPECT_EQ(left, before);
      if (older) {
        EXPECT_EQ(ReadFile(dir + "/game.zws"), olderRecording);
        EXPECT_EQ(ReadFile(dir + "/game.gif"), olderClip);
      }
    }
  }
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
}

TEST(RunTest, WholeRunPrintsTheFarewellAndTakesScreenshotsOfBothModes) {
  ProgramResult run = RunHeadless(
      "wait 900\nscreenshot shots/text.png\n"
      "wait 1200\nscreenshot shots/logo.png\nkey Enter\n"
      "type Anna\nkey Enter\n"
      "wait 300\nclick 320 455\nkey Enter\n",
      {"--clock", "2026-04-30 22:00:00"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, TranscriptOfAQuickGame("Anna"));
  Image text = ReadPng(run.dir + "/shots/text.png");
  ASSERT_TRUE(text.Valid());
  EXPECT_EQ(text.width, 640);
  EXPECT_EQ(text.height, 400);
  // "Zwirbel" in light grey at the top left of the text screen.
  int grey = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 56; ++x) grey += text.At(x, y) == 0xAAAAAA;
  EXPECT_GT(grey, 40);
  Image logo = ReadPng(run.dir + "/shots/logo.png");
  ASSERT_TRUE(logo.Valid());
  EXPECT_EQ(logo.height, 480);
  EXPECT_EQ(logo.At(639, 479), 0x0000AAu);  // the blue background of the maker logo
}

}  // namespace
