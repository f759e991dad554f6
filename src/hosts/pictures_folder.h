// Where the player's own screenshots (PrintScreen) go.
#pragma once

#include <filesystem>

#include "platform/host.h"

// The pictures folder of the XDG user dirs: XDG_PICTURES_DIR from the environment,
// else from user-dirs.dirs in the configuration folder, else ~/Pictures.
std::filesystem::path PicturesFolder();
// A file not there yet in the folder Zwirbel of the pictures folder, named by `when`.
std::filesystem::path NewScreenshotPath(const LocalDateTime& when);
