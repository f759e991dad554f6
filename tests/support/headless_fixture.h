// In-process tests on the headless PC: a script given as text, the device in
// graphics mode with the build's fonts, the transcript captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/machine.h"
#include "session/session.h"

class HeadlessTest : public ::testing::Test {
 protected:
  // Attaches a fresh headless PC playing `script` to a game in its state at start, and
  // starts graphics unless told not to.
  void StartMachine(const std::string& script = "", bool startGraphics = true,
                    const LocalDateTime& clock = LocalDateTime{2026, 12, 22, 2, 12, 0, 0, 0});
  void TearDown() override;

  // Runs `body`; gives the exit code it ended with, or -1 if it returned normally.
  template <typename Body>
  int ExitCodeOf(Body body) {
    try {
      body();
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  }

  // Palette index shown at (x, y) of the composed frame, as RGB 0xRRGGBB.
  static uint32_t ShownColour(const Frame& frame, int x, int y);
  static uint32_t VgaColour(int index);

  std::string transcript;
  std::unique_ptr<Session> session;  // the script's player, and the outputs a test adds
};
