#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/program_run.h"

namespace {

// Light green ink right of where the 8-pixel bitmap font would end: the logo's
// "Computerprogramme" (from x = 270) is drawn in the stroked triplex font.
int StrokedLogoInk(const Image& logo) {
  int ink = 0;
  for (int y = 395; y < 430; ++y)
    for (int x = 270 + 17 * 8 + 20; x < 640; ++x) ink += logo.At(x, y) == 0x55FF55;
  return ink;
}

TEST(InstallTest, InstalledProgramFindsItsFontsUnderThePrefix) {
  const std::string prefix = MakeTempDir() + "/usr";
  const std::string install = std::string(CMAKE_COMMAND) + " --install " + ZWIRBEL_BUILD_DIR +
                              " --prefix " + prefix + " >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  for (const char* file : {"bin/zwirbel", "share/zwirbel/TRIP.CHR", "share/zwirbel/GOTH.CHR",
                           "share/zwirbel/HERSHEY-FONTS.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(prefix + "/" + file)) << file;
  }

  // The installed copy, run from a directory without fonts, draws with the fonts under
  // its prefix: a broken one there shows, though the build tree's is still whole.
  auto logoOfInstalledCopy = [&prefix] {
    const std::string dir = MakeTempDir();
    std::ofstream(dir + "/logo.zws") << "wait 2500\nscreenshot logo.png\n";
    const std::string run = "cd " + dir + " && " + prefix +
                            "/bin/zwirbel --headless --script logo.zws >/dev/null 2>&1";
    std::system(run.c_str());
    return ReadPng(dir + "/logo.png");
  };
  const Image logo = logoOfInstalledCopy();
  ASSERT_TRUE(logo.Valid());
  EXPECT_GT(StrokedLogoInk(logo), 100);

  std::filesystem::resize_file(prefix + "/share/zwirbel/TRIP.CHR", 100);
  const Image broken = logoOfInstalledCopy();
  ASSERT_TRUE(broken.Valid());
  EXPECT_EQ(StrokedLogoInk(broken), 0);
}

TEST(InstallTest, MissingFontsFallBackToTheBitmapFont) {
  const std::string dir = MakeTempDir();
  std::ofstream(dir + "/logo.zws") << "wait 2500\nscreenshot logo.png\n";
  ProgramResult run = RunZwirbel({"--headless", "--script", dir + "/logo.zws", "--data-dir",
                                  dir + "/nothing-here"},
                                 dir);
  EXPECT_EQ(run.exitCode, 3);  // the script ends at the wait for Enter: the run went on
  const Image logo = ReadPng(dir + "/logo.png");
  ASSERT_TRUE(logo.Valid());
  EXPECT_EQ(StrokedLogoInk(logo), 0);
}

}  // namespace
