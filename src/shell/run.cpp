#include "shell/run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "game/status_panel.h"
#include "hosts/hosts.h"
#include "hosts/host_clock.h"
#include "hosts/pictures_folder.h"
#include "menus/message_screens.h"
#include "platform/cp437.h"
#include "platform/graphics_device.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "session/clip.h"
#include "session/output_files.h"
#include "session/recorder.h"
#include "session/script.h"
#include "session/session.h"
#include "platform/stop_signals.h"
#include "platform/utf8.h"
#include "shell/main_sequence.h"
#include "shell/options.h"
#include "widgets/banner.h"

namespace {

// The VGA driver and its 640 x 480, 16-colour mode.
constexpr int VgaDriver = 9;
constexpr int VgaHighMode = 2;

// The session tools of the run under way.
Session* Running = nullptr;

// The help or the version could not be written (sysexits' EX_IOERR).
constexpr int WriteFailure = 74;
// A bad command line or script.
constexpr int BadScript = 2;
// Headless: a screenshot, the clip or the recording could not be written.
constexpr int OutputLost = 4;

ClockReading ReadClock() {
  ClockTime time = Console.GetClockTime();
  ClockDate date = Console.GetClockDate();
  return ClockReading{date, time};
}

long DaysFromCivil(long year, long month, long day) {
  year -= month <= 2;
  long era = (year >= 0 ? year : year - 399) / 400;
  long yearOfEra = year - era * 400;
  long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra;
}

long MinutesOf(const ClockReading& reading) {
  return DaysFromCivil(reading.date.year, reading.date.month, reading.date.day) * 1440 +
         reading.time.hour * 60 + reading.time.minute;
}

// The data folder of an installed program: its prefix's, found from the program's own
// folder; empty where the program is no installed one (a build, the page's program).
std::string InstalledDataDirectory() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  const std::filesystem::path installed =
      (executable.parent_path() / ZWIRBEL_DATA_FROM_PROGRAM).lexically_normal();
  return std::filesystem::is_directory(installed, error) ? installed.string() : "";
}

// The fonts of an installed program lie in its prefix's data folder, those of a build in
// the build's own tree: both found from the program's own folder, so that the program
// keeps no path of the folder it was built in, and a moved build still finds its own.
// The page's program has no folder: its fonts lie at a fixed place in its file system.
std::string BuiltInDataDirectory() {
#ifdef __EMSCRIPTEN__
  return ZWIRBEL_PAGE_DATA_DIR;
#else
  if (std::string installed = InstalledDataDirectory(); !installed.empty()) return installed;
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return (executable.parent_path() / ZWIRBEL_BUILD_DATA_FROM_PROGRAM).lexically_normal().string();
#endif
}

// The files the program reads and writes, none of which another may overwrite.
RunOutputs OutputsOf(const Settings& settings) {
  RunOutputs outputs;
  outputs.Add(settings.scriptPath, "the script");
  outputs.Add(settings.recordPath, "the recording");
  outputs.Add(settings.clipPath, "the clip");
  return outputs;
}

// Whether the recording and the clip the settings name can be written, each tried
// before either starts, so that a run refused here leaves an older one as it was;
// false with why not.
bool CanWriteOutputs(const Settings& settings, std::string& error) {
  for (const std::string* path : {&settings.recordPath, &settings.clipPath}) {
    if (std::string whyNot; !path->empty() && !CanWrite(*path, whyNot)) {
      error = *path + ": cannot be written (" + whyNot + ")";
      return false;
    }
  }
  return true;
}

// Starts the recording and the clip the settings name, once they are tried: the one
// whose start costs more starts last, so that a run refused here leaves an older
// recording or clip as it was; false with why not.
bool StartOutputs(const Settings& settings, const LocalDateTime& start, std::unique_ptr<Recorder>& recorder,
                  std::unique_ptr<ClipWriter>& clip, std::string& error) {
  const auto startRecording = [&] {
    if (settings.recordPath.empty()) return true;
    recorder = Recorder::Open(settings.recordPath, RecordingHeader(settings, start), error);
    return recorder != nullptr;
  };
  const auto startClip = [&] {
    if (settings.clipPath.empty()) return true;
    clip = ClipWriter::Open(settings.clipPath, VgaPalette, error);
    return clip != nullptr;
  };
  if (CostOfStarting(settings.clipPath) < CostOfStarting(settings.recordPath)) return startClip() && startRecording();
  return startRecording() && startClip();
}

}  // namespace

PlayTime ElapsedPlayTime(const ClockReading& start, const ClockReading& end) {
  long minutes = MinutesOf(end) - MinutesOf(start);
  if (minutes < 0) minutes = 0;  // the clock was set back
  return PlayTime{minutes / 1440, minutes % 1440 / 60, minutes % 60};
}

namespace {

void StartGraphics() { Graphics.InitGraph(VgaDriver, VgaHighMode, Game.DriverDirectory); }

void CloseGraphicsScreen() {
  Graphics.CloseGraph();
  Console.ClearTextScreen();
}

void StartUp() {
  Game.StartTime = ReadClock();
  Console.WriteText("Zwirbel Version 1.0 Beta (Deutsche Version)");
  Console.WriteLineEnd();
  Console.WriteText(CreditLine);
  Console.WriteLineEnd();
  Console.Delay(1000);
  StartGraphics();
  StartUpShow();
  Console.ReadLine(nullptr, 0);
  Graphics.SetBkColor(0);
  Graphics.ClearDevice();
}

void ReportPlayTime() {
  CloseGraphicsScreen();
  Game.EndTime = ReadClock();
  PlayTime played = ElapsedPlayTime(Game.StartTime, Game.EndTime);
  Console.WriteText("Sie haben ");
  Console.WriteNumber(played.days);
  Console.WriteText(" Tage, ");
  Console.WriteNumber(played.hours);
  Console.WriteText(" Stunden und ");
  Console.WriteNumber(played.minutes);
  Console.WriteText(" Minuten gespielt!");
  Console.WriteLineEnd();
  Console.WriteText("Die Rorudivu hofft ");
  Console.WriteText(Game.PlayerName);
  Console.WriteText(" bald wieder zu sehen.");
  Console.ReadLine(nullptr, 0);
}

}  // namespace

Session* RunningSession() { return Running; }

int RunProgram(int argc, char** argv, uint64_t jumpTo, bool scriptChecked) {
  std::string error;
  std::optional<Settings> settings = ParseOptions(argc, argv, error);
  if (!settings) {
    std::cerr << EscapeControls(error) << "\n";
    return BadScript;
  }
  // A closed standard output is reported by the program (the help's 74, the
  // console's error), not by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  if (settings->help || settings->version) {
    std::cout << (settings->help ? UsageText(!InstalledDataDirectory().empty())
                                : "zwirbel " ZWIRBEL_VERSION
                                  " (Zwirbel Version 1.0 Beta, Deutsche Version)\n")
              << std::flush;
    if (std::cout) return 0;
    std::cerr << "zwirbel: standard output cannot be written (" << std::strerror(errno) << ")\n";
    return WriteFailure;
  }
  const RunOutputs outputs = OutputsOf(*settings);
  if (const std::string clash = outputs.Clash(); !clash.empty()) {
    std::cerr << "zwirbel: " << EscapeControls(clash) << "\n";
    return BadScript;
  }
  std::unique_ptr<Script> script;
  if (!settings->scriptPath.empty()) {
    script = Script::Load(settings->scriptPath, error, outputs, scriptChecked);
    if (!script) {
      std::cerr << "zwirbel: " << error << "\n";
      return BadScript;
    }
  }
  if (const int signal = StopSignal()) return 128 + signal;  // caught while the script was read
  const LocalDateTime start = settings->clock.value_or(HostLocalTime());
  if (!CanWriteOutputs(*settings, error)) {
    std::cerr << "zwirbel: " << EscapeControls(error) << "\n";
    return BadScript;
  }

  Game.DriverDirectory = settings->dataDir;
  Graphics.SetFontFolder(BuiltInDataDirectory());
  MouseDriverChip.SetInstalled(!settings->noMouse);
  std::unique_ptr<Host> host;
  if (settings->headless) {
    host = MakeHeadlessHost(start);
  } else {
#ifdef __EMSCRIPTEN__
    host = MakeBrowserHost(settings->clock);
#else
    host = MakeWindowHost(settings->window, settings->clock);
#endif
  }
  Session session(PC, std::move(script));
  session.PlayScriptAt(settings->speed);
  if (jumpTo > 0) session.PlayScriptUnseenUntil(jumpTo);
  session.NamePlayerScreenshots(NewScreenshotPath);
  PC.Attach(std::move(host), &session);
  // A run that can show nothing (a window without a desktop) starts no output, so that
  // an older recording and clip stay as they were; graphics say why when they start.
  std::unique_ptr<Recorder> recorder;
  std::unique_ptr<ClipWriter> clip;
  if (std::string whyNot; PC.CanOpenDisplay(whyNot) && !StartOutputs(*settings, start, recorder, clip, error)) {
    PC.Detach();
    std::cerr << "zwirbel: " << EscapeControls(error) << "\n";
    return BadScript;
  }
  if (recorder) session.Record(std::move(recorder));
  if (clip) session.Clip(std::move(clip));
  Running = &session;
  int exitCode = 0;
  try {
    StartUp();
    MainSequence();
    ReportPlayTime();
    Console.ExitProgram(0);
  } catch (const ProgramExit& exit) {
    exitCode = exit.code;
  } catch (...) {
    // An internal failure, told by main: the clip and the recording end whole first,
    // as far as they can.
    Running = nullptr;
    PC.Detach();
    throw;
  }
  // An automated run must notice the pictures, the clip or the recording it is
  // missing, however it ended (a script run out, Ctrl-Break), but for a bad script
  // line, which is told first, and a stop signal, by which it ends; the window only warns.
  const bool outputsWhole = session.EndOutputs();
  if (settings->headless && (session.ScreenshotLost() || !outputsWhole) && exitCode != BadScript &&
      StopSignal() == 0) {
    exitCode = OutputLost;
  }
  Running = nullptr;
  PC.Detach();
  return exitCode;
}
