// Runs the real program, headless, with a script; reads back what it produced.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct ProgramResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
  std::string dir;  // the working directory it ran in: screenshots land here
};

// Writes `script` to a file and runs `zwirbel --headless --script FILE ARGS...` in a
// fresh temporary working directory. Standard input is empty.
ProgramResult RunHeadless(const std::string& script, const std::vector<std::string>& args = {});
// Runs the program with exactly these arguments, in `workDir` (a fresh one if empty), with
// `input` on its standard input.
ProgramResult RunZwirbel(const std::vector<std::string>& args, const std::string& workDir = "",
                         bool closeStdout = false, const std::string& input = "");

// Starts the program with these arguments in `dir`, reading its standard input from a
// pipe whose write end is put in `input`, writing its standard output and error to
// dir/out.txt and dir/err.txt; gives its process id (-1 if it could not start).
pid_t SpawnZwirbel(const std::vector<std::string>& args, const std::string& dir, int& input);

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const;  // 0xRRGGBB
  bool Valid() const { return width > 0; }
};

// Reads an 8-bit RGB PNG; an invalid Image if it cannot.
Image ReadPng(const std::string& path);
// The PNG files under `dir` and its subfolders, by their path relative to it.
std::vector<std::string> ScreenshotNames(const std::string& dir);
// The screenshots of two runs that differ: a name only one of them has, or pictures
// that are not the same pixel for pixel. Empty when both have the same ones.
std::vector<std::string> DifferentScreenshots(const std::string& dirA, const std::string& dirB);
// A fresh empty directory under the system's temporary directory.
std::string MakeTempDir();

// The whole of a file, as bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
