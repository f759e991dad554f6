// scripts/play.sh, started from another directory than the clone: the program
// takes its arguments where the player typed them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/expected_screens.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

void WriteExecutable(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

TEST(PlayScriptTest, RelativePathsMeanWhatTheyMeanWhereThePlayerTypedThem) {
  // A clone whose build is already there: play.sh as it is, the program built,
  // and neither packages to install nor anything for cmake to do.
  const fs::path root = MakeTempDir();
  const fs::path clone = root / "clone";
  fs::create_directories(clone / "scripts");
  fs::copy_file(fs::path(ZWIRBEL_SOURCE_DIR) / "scripts/play.sh", clone / "scripts/play.sh");
  WriteExecutable(clone / "scripts/install-deps.sh", "#!/bin/sh\nexit 0\n");
  WriteExecutable(root / "bin/cmake", "#!/bin/sh\nexit 0\n");
  fs::create_directories(clone / "build");
  fs::create_symlink(ZWIRBEL_BINARY, clone / "build/zwirbel");

  const fs::path work = root / "work";
  fs::create_directories(work);
  std::ofstream(work / "mine.zws") << ScriptToMainMenu() << "screenshot shots/menu.png\n" << ScriptEnd;
  const std::string command = "cd '" + work.string() + "' && PATH='" + (root / "bin").string() +
                              "':\"$PATH\" '" + (clone / "scripts/play.sh").string() +
                              "' --headless --script mine.zws --record rec.zws --clip game.gif"
                              " >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << command;
  for (const char* file : {"rec.zws", "game.gif", "shots/menu.png"}) {
    EXPECT_TRUE(fs::is_regular_file(work / file)) << file;
    EXPECT_FALSE(fs::exists(clone / file)) << file;
  }
  EXPECT_TRUE(ReadPng((work / "shots/menu.png").string()).Valid());
}

}  // namespace
