/*
 * Finds the folder for screenshots and a free file name in it. PicturesFolder tries its sources in
 * order and takes the first that yields a path; NewScreenshotPath builds on the result. Nothing is
 * created here, so a name is free only as of the check.
 */
#include "hosts/pictures_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string NonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::filesystem::path HomeFolder() {
  // An empty HOME counts as unset; then the user database is asked, and the root folder is the
  // last resort.
  if (std::string home = NonEmptyEnvironment("HOME"); !home.empty()) return home;
  const passwd* user = getpwuid(getuid());
  return user && user->pw_dir ? user->pw_dir : "/";
}

// The value of XDG_PICTURES_DIR in user-dirs.dirs: "$HOME/..." or an absolute path.
std::filesystem::path FromUserDirs(const std::filesystem::path& home) {
  std::string config = NonEmptyEnvironment("XDG_CONFIG_HOME");
  std::ifstream dirs((config.empty() ? home / ".config" : std::filesystem::path(config)) /
                     "user-dirs.dirs");
  const std::string key = "XDG_PICTURES_DIR=";
  // The first usable value wins; a line with a relative path or another variable is passed over
  // and the search goes on.
  for (std::string line; std::getline(dirs, line);) {
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value == "$HOME") return home;
    // Drops the slash too, as joining an absolute path would replace home: "$HOME/Images" leaves
    // "Images".
    if (value.starts_with("$HOME/")) return home / value.substr(6);
    if (value.starts_with("/")) return value;
  }
  return {};
}

}  // namespace

std::filesystem::path PicturesFolder() {
  if (std::string pictures = NonEmptyEnvironment("XDG_PICTURES_DIR"); !pictures.empty()) {
    return pictures;
  }
  const std::filesystem::path home = HomeFolder();
  std::filesystem::path pictures = FromUserDirs(home);
  return pictures.empty() ? home / "Pictures" : pictures;
}

std::filesystem::path NewScreenshotPath(const LocalDateTime& when) {
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "zwirbel-%04d-%02d-%02d_%02d-%02d-%02d", when.year,
                when.month, when.day, when.hour, when.minute, when.second);
  const std::filesystem::path folder = PicturesFolder() / "Zwirbel";
  std::filesystem::path file = folder / (std::string(stamp) + ".png");
  std::error_code error;
  // With an error code given, exists returns false on failure instead of throwing, which ends the
  // loop. Names taken within the same second go on with -2, then -3.
  for (int n = 2; std::filesystem::exists(file, error); ++n) {
    file = folder / (std::string(stamp) + "-" + std::to_string(n) + ".png");
  }
  return file;
}
