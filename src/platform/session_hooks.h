// What the machine tells the session tools over it (session/: a script played, the
// recording, the clip, screenshots, a replay's pace), the one way the PC knows of
// them. The tools drive the PC through its own face (Machine: input fed in, machine
// time, the picture composed); the PC calls these at its input checks, pauses, waits
// and pictures. Without tools attached, none of this happens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/picture.h"

// Input the program took, as the PC took it (a key in its codes, a button by its bit).
struct TakenInput {
  enum class Kind { Key, CtrlBreak, Move, Press, Release, Close } kind;
  uint8_t scanCode = 0, character = 0;  // Key
  int x = 0, y = 0;                     // Move
  uint16_t button = 0;                  // Press, Release
};

class SessionHooks {
 public:
  // Input checks and the ends of pauses and waits: the script feeds the input that
  // is due by now.
  virtual void Play() {}
  // When the script's next input is due by time alone, for a wait to end then.
  virtual std::optional<uint64_t> NextDue() const { return std::nullopt; }
  // The program waits for input that no host and no script will ever give.
  [[noreturn]] virtual void WaitsInVain();
  // The program waits: a click waiting for its release lets go.
  virtual void ProgramWaits() {}
  virtual void MouseRead() {}
  // The PC took input (from the script or the host). Input a host hands over while
  // it waits is taken when the wait ends, at a machine time known only then.
  virtual void Taken(const TakenInput&) {}
  virtual void HostWaitBegins() {}
  virtual void HostWaitEnded() {}
  // Whether the host's input is held back (a script plays as a replay).
  virtual bool HoldsHostInput() const { return false; }

  // A replay's jump under way: the machine time it goes to, playing as headless with
  // nothing shown on the host until then.
  virtual std::optional<uint64_t> JumpingTo() const { return std::nullopt; }
  // Pictures: about to be composed (the pointer is where the player sees it); whether
  // they are kept (a clip); one shown.
  virtual void BeforePicture() {}
  virtual bool KeepsPictures() const { return false; }
  virtual void Keep(IndexedFrame&&) {}

  // A replay's pace: a pause's real length, and the speed of its waits.
  virtual uint32_t RealPauseMs(uint32_t ms) { return ms; }
  virtual int Speed() const { return 1; }
  // A replay's jump has reached its moment (it was unseen before): show it.
  virtual bool Landed(bool) { return false; }
  virtual bool Replaying() const { return false; }
  virtual void PlayAt(int) {}

  // The player's screenshot key: the file written, or an empty path.
  virtual std::filesystem::path PlayerScreenshot() { return {}; }
  // The run ends at once (the display lost): the outputs are finished.
  virtual void Finish() {}

 protected:
  ~SessionHooks() = default;
};
