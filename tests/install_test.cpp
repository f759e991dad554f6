#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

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

// Enter under the logo, a name, then "Ende" in the main menu and Enter after the farewell.
const char* const ScriptFromLogoToTheEnd =
    "key Enter\nwait 300\ntype Anna\nkey Enter\nwait 500\nclick 320 455\nwait 300\nkey Enter\n";

// The program, run from a directory without fonts, draws the logo with the stroked
// fonts of `fonts`: a broken TRIP.CHR there shows in the logo.
void ExpectDrawsWithTheFontsIn(const std::string& program, const std::string& fonts) {
  auto logo = [&program] {
    const std::string dir = MakeTempDir();
    std::ofstream(dir + "/logo.zws") << "wait 2500\nscreenshot logo.png\n";
    const std::string run = "cd " + dir + " && " + program + " --headless --script logo.zws >/dev/null 2>&1";
    std::system(run.c_str());
    return ReadPng(dir + "/logo.png");
  };
  const Image whole = logo();
  ASSERT_TRUE(whole.Valid());
  EXPECT_GT(StrokedLogoInk(whole), 100);
  std::filesystem::resize_file(fonts + "/TRIP.CHR", 100);
  const Image broken = logo();
  ASSERT_TRUE(broken.Valid());
  EXPECT_EQ(StrokedLogoInk(broken), 0);
}

TEST(InstallTest, InstalledProgramFindsItsFontsUnderAMovedPrefix) {
  const std::string staged = MakeTempDir() + "/usr";
  const std::string install = std::string(CMAKE_COMMAND) + " --install " + ZWIRBEL_BUILD_DIR +
                              " --prefix " + staged + " >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  // The prefix is moved after the install, as a package's staging folder is.
  const std::string prefix = MakeTempDir() + "/usr";
  std::filesystem::rename(staged, prefix);
  for (const char* file :
       {"games/zwirbel", "share/games/zwirbel/TRIP.CHR", "share/games/zwirbel/GOTH.CHR",
        "share/games/zwirbel/HERSHEY-FONTS.txt", "share/icons/hicolor/16x16/apps/zwirbel.png",
        "share/icons/hicolor/256x256/apps/zwirbel.png",
        "share/applications/io.github.zwirbel.zwirbel.desktop",
        "share/metainfo/io.github.zwirbel.zwirbel.metainfo.xml", "share/man/man6/zwirbel.6",
        "share/doc/zwirbel/README.md", "share/doc/zwirbel/NEWS.md", "share/doc/zwirbel/LICENSE",
        "share/doc/zwirbel/CONSOLE-FONTS.txt"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix + "/" + file)) << file;
  }

  // The installed copy draws with the fonts under its prefix, though the build tree's
  // are still whole.
  ExpectDrawsWithTheFontsIn(prefix + "/games/zwirbel", prefix + "/share/games/zwirbel");

  // Installed, the help points to the man page; the build's to the README.
  const std::string help = MakeTempDir() + "/help.txt";
  ASSERT_EQ(std::system((prefix + "/games/zwirbel --help >" + help).c_str()), 0);
  std::ifstream helpFile(help);
  const std::string installedHelp(std::istreambuf_iterator<char>(helpFile), {});
  EXPECT_TRUE(installedHelp.ends_with("The full manual: man 6 zwirbel\n")) << installedHelp;
  EXPECT_NE(RunZwirbel({"--help"}).out.find("The full manual: README.md"), std::string::npos);
}

// A build's program finds its fonts in its own tree, wherever that tree lies: a copy of
// the program and its data folder elsewhere draws with the copy's fonts (a broken one
// shows), so no path of the folder it was built in is kept in the program.
TEST(InstallTest, MovedBuildFindsTheFontsBesideIt) {
  const std::string moved = MakeTempDir();
  std::filesystem::copy_file(ZWIRBEL_BINARY, moved + "/zwirbel",
                             std::filesystem::copy_options::copy_symlinks);
  std::filesystem::copy(ZWIRBEL_DATA_DIR, moved + "/data");
  ExpectDrawsWithTheFontsIn(moved + "/zwirbel", moved + "/data");
}

// The installed README shows its pictures and clip and names its demos from beside it.
TEST(InstallTest, TheInstalledReadmeFindsWhatItShowsAndNamesBesideIt) {
  const std::string prefix = MakeTempDir() + "/usr";
  const std::string install = std::string(CMAKE_COMMAND) + " --install " + ZWIRBEL_BUILD_DIR +
                              " --prefix " + prefix + " >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  const std::string doc = prefix + "/share/doc/zwirbel/";
  std::ifstream readme(doc + "README.md");
  const std::string text{std::istreambuf_iterator<char>(readme), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(text.empty());
  const std::regex shown(R"(\]\((docs/[^)]+)\))"), named(R"(demos/[a-z_]+\.zws)");
  std::set<std::string> files;
  for (const std::regex& reference : {shown, named}) {
    for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it) {
      files.insert(it->size() > 1 && (*it)[1].matched ? (*it)[1].str() : it->str());
    }
  }
  EXPECT_GE(files.size(), 6u) << "the pictures, the clip and the demos";
  for (const std::string& file : files) EXPECT_TRUE(std::filesystem::is_regular_file(doc + file)) << file;
}

// A TRIP.CHR in --data-dir is the font, even where it cannot be loaded: then the
// program goes on with the bitmap font, and stderr says once which file failed
// and why, though the triplex is chosen on every screen up to the main menu.
TEST(InstallTest, FontInTheDataDirThatCannotBeLoadedFallsBackWithOneWarning) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    const char* reason;
  };
  const Case cases[] = {
      {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); },
       "not a regular file"},
      {"damaged", [](const std::string& path) { std::ofstream(path) << "PK\b\bBGI Stroked Font\x1A"; },
       "not a valid stroked font"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeTempDir();
    std::filesystem::create_directory(dir + "/fonts");
    c.make(dir + "/fonts/TRIP.CHR");
    std::ofstream(dir + "/menu.zws") << "wait 2500\nscreenshot logo.png\n" << ScriptFromLogoToTheEnd;
    ProgramResult run = RunZwirbel({"--headless", "--script", "menu.zws", "--data-dir", dir + "/fonts"}, dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "zwirbel: font " + dir + "/fonts/TRIP.CHR: " + c.reason + "; texts in the bitmap font\n");
    const Image logo = ReadPng(dir + "/logo.png");
    ASSERT_TRUE(logo.Valid());
    EXPECT_EQ(StrokedLogoInk(logo), 0);
  }
}

// A valid font in --data-dir takes the place of the program's own.
TEST(InstallTest, FontInTheDataDirComesBeforeTheProgramsOwn) {
  const std::string dir = MakeTempDir();
  std::filesystem::create_directory(dir + "/fonts");
  std::filesystem::copy_file(std::string(ZWIRBEL_DATA_DIR) + "/GOTH.CHR", dir + "/fonts/TRIP.CHR");
  std::ofstream(dir + "/logo.zws") << "wait 2500\nscreenshot logo.png\n" << ScriptFromLogoToTheEnd;
  auto logoWith = [&dir](std::vector<std::string> args) {
    args.insert(args.begin(), {"--headless", "--script", "logo.zws"});
    ProgramResult run = RunZwirbel(args, dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    return ReadPng(dir + "/logo.png");
  };
  const Image own = logoWith({});
  const Image replaced = logoWith({"--data-dir", dir + "/fonts"});
  ASSERT_TRUE(own.Valid() && replaced.Valid());
  EXPECT_GT(StrokedLogoInk(own), 100);
  EXPECT_GT(StrokedLogoInk(replaced), 100);
  EXPECT_NE(own.rgb, replaced.rgb);
}

}  // namespace
