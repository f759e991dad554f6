// Where PrintScreen puts the player's screenshots.
#include "hosts/pictures_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/program_run.h"

namespace {

// Sets environment variables for one test and puts back what was there before.
class Environment {
 public:
  // A variable that was absent before is removed again rather than left empty, since later tests
  // in the same process would see an empty value as set.
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before the change, because setenv and unsetenv may invalidate the
    // pointer getenv returned.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(PicturesFolderTest, FollowsTheXdgUserDirsElsePicturesInHome) {
  const std::string home = MakeTempDir();
  struct Case {
    std::optional<std::string> environment;  // XDG_PICTURES_DIR
    std::string userDirsLine;                // in $XDG_CONFIG_HOME/user-dirs.dirs
    std::string expected;
  };
  // A set variable beats the file; without it, $HOME in the file's line is expanded and an
  // absolute path is taken as is. A file that names only another folder, or an empty variable with
  // no entry, leads to Pictures in home.
  const Case cases[] = {
      {"/srv/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "/srv/shots"},
      {std::nullopt, "XDG_PICTURES_DIR=\"$HOME/Bilder\"", home + "/Bilder"},
      {std::nullopt, "XDG_PICTURES_DIR=\"/data/pictures\"", "/data/pictures"},
      {std::nullopt, "XDG_MUSIC_DIR=\"$HOME/Musik\"", home + "/Pictures"},
      {"", "", home + "/Pictures"},
  };
  for (const Case& c : cases) {
    const std::string config = MakeTempDir();
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // PicturesFolder reads it.
    std::ofstream(config + "/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                              << c.userDirsLine << "\n";
    Environment environment;
    environment.Set("HOME", home);
    environment.Set("XDG_CONFIG_HOME", config);
    environment.Set("XDG_PICTURES_DIR", c.environment);
    EXPECT_EQ(PicturesFolder().string(), c.expected) << c.userDirsLine;
  }
}

TEST(PicturesFolderTest, ScreenshotsAreNamedByLocalDateAndTimeAndNeverOverwritten) {
  const std::string pictures = MakeTempDir();
  Environment environment;
  environment.Set("XDG_PICTURES_DIR", pictures);
  // The 6 after the day does not appear in the file name; the time starts with the 9.
  const LocalDateTime when{2026, 3, 7, 6, 9, 5, 4, 0};
  const std::string first = pictures + "/Zwirbel/zwirbel-2026-03-07_09-05-04.png";
  EXPECT_EQ(NewScreenshotPath(when).string(), first);
  // An ofstream creates no folders, so this one must exist before the first picture can be put
  // there and make the second call choose "-2".
  std::filesystem::create_directories(pictures + "/Zwirbel");
  std::ofstream(first) << "taken";
  EXPECT_EQ(NewScreenshotPath(when).string(), pictures + "/Zwirbel/zwirbel-2026-03-07_09-05-04-2.png");
}

}  // namespace
