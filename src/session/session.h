// The session tools over the emulated PC: a script played into it (a replay's pace,
// its jumps, the player taking over), the recording of its input, the clip of what
// it shows, screenshots, and the exit codes a script's end gives. The PC tells them
// what happens through SessionHooks; they feed it through its own face.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/session_hooks.h"
#include "session/script.h"

class ClipWriter;
class Recorder;

class Session final : public SessionHooks {
 public:
  // Tools for `pc`, playing `script` if there is one; attach them with the host.
  explicit Session(Machine& pc, std::unique_ptr<Script> script = nullptr);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Writes the session's input to `recorder` from now on.
  void Record(std::unique_ptr<Recorder> recorder);
  // Writes every picture shown to `clip` from now on.
  void Clip(std::unique_ptr<ClipWriter> clip);
  // The machine time the recording's lines so far are due at; none without a recording.
  std::optional<uint64_t> RecordedUntil() const;
  // Ends the clip and the recording; false if either could not be written whole (the
  // reason was on stderr).
  bool EndOutputs();

  // How the script plays where pauses and waits cost real time (a replay): their real
  // time is their machine time divided by `speed` (1, 2, 4 or 8); the machine time,
  // and so every picture, stays the same at every speed.
  void PlayScriptAt(int speed);
  // A jump: up to the machine time `machineMs` the script plays as fast as it goes
  // with nothing shown; the picture of that moment is shown, and it plays on.
  void PlayScriptUnseenUntil(uint64_t machineMs);
  // While the script plays, the input is the script's alone: the host's keys, mouse
  // and touches reach the program once it has ended or has been taken over.
  bool Replaying() const override { return script_ && (lineStarted_ || script_->Current()); }
  int ReplaySpeed() const { return Replaying() ? speed_ : 1; }
  // The player takes over: the script ends where it stands, the input is the host's
  // from this moment on, in real time, and the recording goes on.
  void TakeOver();

  // Where the player's screenshots go: a file not there yet, named by the local time.
  using ScreenshotNamer = std::filesystem::path (*)(const LocalDateTime& when);
  void NamePlayerScreenshots(ScreenshotNamer namer) { screenshotNamer_ = namer; }
  // The player's screenshot key: what the player sees, as a PNG where the namer says
  // (stderr says where); a recording gets a `screenshot` line with its name. The file
  // written, or an empty path when none was (stderr says why).
  std::filesystem::path PlayerScreenshot() override;
  // Writes a screenshot; false, with the system's reason, when it could not be written.
  bool WriteScreenshot(const std::string& path, std::string& whyNot);
  // Whether a screenshot of this run could not be written.
  bool ScreenshotLost() const { return screenshotLost_; }

 private:
  // SessionHooks: what the PC tells.
  void Play() override;  // plays the script's lines that are due, as far as they go
  std::optional<uint64_t> NextDue() const override;
  void ProgramWaits() override;
  void MouseRead() override;
  void Taken(const TakenInput& input) override;
  void HostWaitBegins() override { inHostWait_ = true; }
  void HostWaitEnded() override;
  bool HoldsHostInput() const override { return !applyingScript_ && Replaying(); }
  void BeforePicture() override;
  std::optional<uint64_t> JumpingTo() const override;
  bool KeepsPictures() const override { return clip_ != nullptr; }
  void Keep(IndexedFrame&& picture) override;
  uint32_t RealPauseMs(uint32_t ms) override;
  int Speed() const override { return ReplaySpeed(); }
  bool Landed(bool wasUnseen) override;
  void PlayAt(int speed) override { PlayScriptAt(speed); }
  void Finish() override;

  void StartLine(const ScriptLine& line);
  bool PlayLine();  // one step of the line started; false: it waits for the program
  void RecordLine(const ScriptLine& line);  // host input, to the recording
  bool Unseen() const { return pc_.Now() < unseenUntil_ && Replaying(); }

  Machine& pc_;
  std::unique_ptr<Script> script_;
  // The script's line being played, in the PC's codes (a Type line's text in code
  // page 437), and how far it has got.
  bool lineStarted_ = false;
  ScriptLine line_{};
  std::size_t typed_ = 0;           // Type: characters pushed
  uint64_t takenTarget_ = 0;        // Type: the keys taken once the last one pushed is out
  bool clickPressed_ = false;         // Click
  bool mouseReadSincePress_ = false;  // Click
  bool applyingScript_ = false;  // input now comes from the script, not from the host
  int speed_ = 1;
  uint32_t pauseRemainder_ = 0;  // machine ms of the pauses not yet slept at the speed
  uint64_t unseenUntil_ = 0;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<ClipWriter> clip_;
  // Host input that a host hands over while it waits is taken when the wait ends,
  // at a machine time known only then: its lines wait here.
  bool inHostWait_ = false;
  std::vector<ScriptLine> heldLines_;
  bool screenshotLost_ = false;
  ScreenshotNamer screenshotNamer_ = nullptr;
};
