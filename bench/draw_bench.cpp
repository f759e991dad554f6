// The device's drawing, the composing of a frame and the screenshot, each beside
// a "limit": a minimal writer of the same pixels (memset runs, stores to known
// places, a table lookup). Every figure carries the same run's memset of one
// 640 x 480 plane ("memset_us") and its ratio to it ("x_memset"), so that the
// figures compare across machines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/arena.h"
#include "hosts/hosts.h"
#include "menus/main_menu.h"
#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"
#include "session/output_files.h"
#include "session/script.h"
#include "state/game_state.h"
#include "widgets/numerals.h"

namespace {

using Plane = std::array<uint8_t, ScreenWidth * ScreenHeight>;

// Where the limits write: a plane whose address escapes, so that no store to
// it can be left out.
uint8_t* Target() {
  static Plane plane;
  uint8_t* pixels = plane.data();
  benchmark::DoNotOptimize(pixels);
  return pixels;
}

// The yardstick, measured anew after each figure: a memset of a 640 x 480
// plane, in µs (the median of 31 rounds of 200).
double MemsetMicroseconds() {
  const double median = [] {
    uint8_t* const plane = Target();
    std::vector<double> took;
    for (int round = 0; round < 31; ++round) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 200; ++i) {
        std::memset(plane, i & 15, ScreenWidth * ScreenHeight);
        benchmark::ClobberMemory();
      }
      took.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / 200);
    }
    std::nth_element(took.begin(), took.begin() + 15, took.end());
    return took[15];
  }();
  return median;
}

// Runs `body` once an iteration; adds the yardstick and the ratio of the time an
// iteration took to it.
template <typename Body>
void Timed(benchmark::State& state, Body body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
  const double perIteration =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  const double memset = MemsetMicroseconds();
  state.counters["memset_us"] = memset;
  state.counters["x_memset"] = perIteration / memset;
}

void StartMachine() {
  ResetPc();
  PC.Attach(MakeHeadlessHost(LocalDateTime{}), nullptr);
  Graphics.InitGraph(9, 2, ZWIRBEL_DATA_DIR);
}

void StopMachine() { ResetPc(); }

// One pixel run: `length` pixels of `colour` from `offset`.
struct Run {
  uint32_t offset, length;
  uint8_t colour;
};

std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) numbers.push_back(std::atoi(item.c_str()));
  return numbers;
}

// Replays one entry of the device's call log ("Name(a, b, ...)").
void Replay(const std::string& entry) {
  const std::string name = entry.substr(0, entry.find('('));
  const std::string arguments = entry.substr(name.size() + 1, entry.size() - name.size() - 2);
  if (name == "OutTextXY") {
    const auto first = arguments.find(", "), second = arguments.find(", ", first + 2);
    Graphics.OutTextXY(std::atoi(arguments.c_str()), std::atoi(arguments.c_str() + first + 2),
                       arguments.substr(second + 2));
    return;
  }
  const std::vector<int> a = Numbers(arguments);
  if (name == "ClearDevice") Graphics.ClearDevice();
  if (name == "SetBkColor") Graphics.SetBkColor(a[0]);
  if (name == "SetColor") Graphics.SetColor(a[0]);
  if (name == "SetFillStyle") Graphics.SetFillStyle(a[0], a[1]);
  if (name == "Bar") Graphics.Bar(a[0], a[1], a[2], a[3]);
  if (name == "Line") Graphics.Line(a[0], a[1], a[2], a[3]);
  if (name == "Rectangle") Graphics.Rectangle(a[0], a[1], a[2], a[3]);
  if (name == "SetLineStyle") Graphics.SetLineStyle(a[0], static_cast<unsigned>(a[1]), a[2]);
  if (name == "SetTextStyle") Graphics.SetTextStyle(a[0], a[1], a[2]);
  if (name == "SetTextJustify") Graphics.SetTextJustify(a[0], a[1]);
  if (name == "SetUserCharSize") Graphics.SetUserCharSize(a[0], a[1], a[2], a[3]);
}

// What a minimal writer has to write for `draw` on a fresh screen: the pixels
// each call writes, as runs of one colour, whatever was there before. A call's
// pixels depend on the settings only: replayed on a screen all of colour 0 and
// on one all of colour 15, it wrote a pixel where either result differs from
// its background. Also gives the number of device calls.
std::vector<Run> RunsOf(const std::function<void()>& draw, std::size_t& calls) {
  StartMachine();
  Graphics.StartLog();
  draw();
  const std::vector<std::string> log = Graphics.TakeLog();
  calls = log.size();
  StartMachine();
  std::vector<Run> runs;
  std::string fillStyle = "SetFillStyle(1, 15)";  // the default after InitGraph
  for (const std::string& entry : log) {
    if (entry.starts_with("SetFillStyle(")) fillStyle = entry;
    Replay("SetFillStyle(1, 15)");
    Replay("Bar(0, 0, 639, 479)");
    Replay(fillStyle);
    Replay(entry);
    const Plane onWhite = Graphics.Pixels();
    Replay("ClearDevice()");
    Replay(entry);
    const Plane& onBlack = Graphics.Pixels();
    const auto written = [&](uint32_t i) { return onBlack[i] != 0 || onWhite[i] != 15; };
    for (uint32_t i = 0; i < onBlack.size();) {
      if (!written(i)) {
        ++i;
        continue;
      }
      uint32_t end = i + 1;
      while (end < onBlack.size() && written(end) && onBlack[end] == onBlack[i]) ++end;
      runs.push_back({i, end - i, onBlack[i]});
      i = end;
    }
  }
  StopMachine();
  return runs;
}

void ReplayRuns(benchmark::State& state, const std::function<void()>& draw) {
  std::size_t calls = 0;
  const std::vector<Run> runs = RunsOf(draw, calls);
  uint8_t* const plane = Target();
  Timed(state, [&] {
    for (const Run& run : runs) std::memset(plane + run.offset, run.colour, run.length);
  });
  state.counters["device_calls"] = static_cast<double>(calls);
}

// The device doing `draw`, over and over.
void Device(benchmark::State& state, const std::function<void()>& draw) {
  StartMachine();
  Timed(state, draw);
  StopMachine();
}

void MainMenuScreen() {
  RedrawMainScreen();
  MouseHide();
}

// Every window (a message screen's among them) leaves the line thick and the
// fill light grey: the main menu's banner and first label come out thick.
void MainMenuAfterMessage() {
  Graphics.SetFillStyle(1, 7);
  Graphics.SetLineStyle(0, 0, 3);
  MainMenuScreen();
}

void SolidBar() {
  Graphics.SetFillStyle(1, 3);
  Graphics.Bar(100, 100, 399, 129);
}

void PatternBar() {
  Graphics.SetFillStyle(9, 3);
  Graphics.Bar(100, 100, 399, 129);
}

void ShortLine() { Graphics.Line(100, 100, 109, 104); }
void LongLine() { Graphics.Line(20, 30, 590, 400); }
void HorizontalLine() { Graphics.Line(20, 30, 590, 30); }
void ThickLine() {
  Graphics.SetLineStyle(0, 0, 3);
  Graphics.Line(20, 30, 590, 400);
  Graphics.SetLineStyle(0, 0, 1);
}

void TriplexText() {
  Graphics.SetTextStyle(TriplexFont, 0, 3);
  Graphics.OutTextXY(20, 200, "Zwirbel, Version 1.0");
}

void ThickTriplexText() {
  Graphics.SetLineStyle(0, 0, 3);
  TriplexText();
  Graphics.SetLineStyle(0, 0, 1);
}

// The same, but each time a text the device has not drawn lately (it keeps the
// last 32): the cost of laying a text out the first time.
void UnseenTriplexText() {
  static unsigned next = 0;
  std::string text = "Zwirbel, Version 1.0";
  text[0] = static_cast<char>('A' + next % 26);
  text[1] = static_cast<char>('a' + next / 26 % 26);
  ++next;
  Graphics.SetTextStyle(TriplexFont, 0, 3);
  Graphics.OutTextXY(20, 200, text);
}

// One step of a snake running along the arena's rows, with the status numbers.
void SnakeSteps() {
  if (Game.Play.StepCount == 0 || Game.Play.StepCount > 9000) {
    ResetArena();
    InitDigitSegments();
    Game.SnakeStarted = true;
    Game.Play.StepDelay = 20;
    Game.Play.Level = 1;
    Game.Play.LevelTarget = 99;
    Game.Play.Lives = 5;
    Game.Play.Difficulty = 1;
    Game.Play.HeadX = 2;
    Game.Play.HeadY = 2;
  }
  SnakeStep();
  if (++Game.Play.HeadX == ArenaColumns) {
    Game.Play.HeadX = 2;
    Game.Play.HeadY = static_cast<int16_t>(Game.Play.HeadY + 1 == ArenaRows ? 2 : Game.Play.HeadY + 1);
  }
}

// A line's limit: a store to each of its pixels, their places known beforehand.
void ReplayPixels(benchmark::State& state, const std::function<void()>& draw) {
  std::size_t calls = 0;
  std::vector<uint32_t> places;
  for (const Run& run : RunsOf(draw, calls)) {
    for (uint32_t k = 0; k < run.length; ++k) places.push_back(run.offset + k);
  }
  uint8_t* const plane = Target();
  Timed(state, [&] {
    for (const uint32_t place : places) plane[place] = 15;
  });
  state.counters["pixels"] = static_cast<double>(places.size());
}

// The limit of a drawing of many short runs (the numerals' segments): runs
// shorter than 16 pixels a store for each pixel, as a line's, places and
// colours known beforehand; longer runs a memset each, in the same order.
void ReplayStores(benchmark::State& state, const std::function<void()>& draw) {
  constexpr uint32_t ShortRun = 16;
  std::size_t calls = 0;
  std::vector<uint32_t> places;
  std::vector<uint8_t> colours;
  std::vector<std::pair<Run, std::size_t>> longRuns;  // with the number of stores before each
  for (const Run& run : RunsOf(draw, calls)) {
    if (run.length >= ShortRun) {
      longRuns.emplace_back(run, places.size());
      continue;
    }
    for (uint32_t k = 0; k < run.length; ++k) {
      places.push_back(run.offset + k);
      colours.push_back(run.colour);
    }
  }
  uint8_t* const plane = Target();
  Timed(state, [&] {
    std::size_t next = 0;
    for (const auto& [run, storesBefore] : longRuns) {
      for (; next < storesBefore; ++next) plane[places[next]] = colours[next];
      std::memset(plane + run.offset, run.colour, run.length);
    }
    for (; next < places.size(); ++next) plane[places[next]] = colours[next];
  });
  state.counters["device_calls"] = static_cast<double>(calls);
  state.counters["stores"] = static_cast<double>(places.size());
}

// The limit of composing: each index through a table of its colour's bytes,
// four bytes stored for each pixel's three (the last pixel's three alone).
void TableConversion(benchmark::State& state) {
  StartMachine();
  MainMenuScreen();
  std::array<uint32_t, 16> table{};
  for (std::size_t i = 0; i < 16; ++i) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(VgaPalette[i] >> 16),
                              static_cast<uint8_t>(VgaPalette[i] >> 8), static_cast<uint8_t>(VgaPalette[i]), 0};
    std::memcpy(&table[i], bytes, 4);
  }
  const Plane& indices = Graphics.Pixels();
  std::vector<uint8_t> rgb(3 * indices.size());
  Timed(state, [&] {
    uint8_t* out = rgb.data();
    for (std::size_t i = 0; i + 1 < indices.size(); ++i, out += 3) std::memcpy(out, &table[indices[i] & 15], 4);
    std::memcpy(out, &table[indices.back() & 15], 3);
    benchmark::DoNotOptimize(rgb.data());
  });
  StopMachine();
}

void Compose(benchmark::State& state) {
  StartMachine();
  MainMenuScreen();
  Timed(state, [] { benchmark::DoNotOptimize(PC.Compose()); });
  StopMachine();
}

void Screenshot(benchmark::State& state, const std::function<void()>& draw) {
  StartMachine();
  draw();
  const std::string path = (std::filesystem::temp_directory_path() / "zwirbel-bench.png").string();
  std::string whyNot;
  Timed(state, [&] {
    if (!WriteScreenshotFile(path, PC.Compose(), whyNot)) state.SkipWithError(whyNot.c_str());
  });
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
  StopMachine();
}

void Memset640x480(benchmark::State& state) {
  uint8_t* const plane = Target();
  Timed(state, [&] { std::memset(plane, 7, ScreenWidth * ScreenHeight); });
}

// A bar's limit: its rows, each one memcpy of the bar's bytes.
void BarRows(benchmark::State& state, const std::function<void()>& draw) {
  StartMachine();
  draw();
  uint8_t* const plane = Target();
  const Plane picture = Graphics.Pixels();
  StopMachine();
  Timed(state, [&] {
    for (int y = 100; y < 130; ++y) std::memcpy(plane + y * ScreenWidth + 100, &picture[y * ScreenWidth + 100], 300);
  });
}

BENCHMARK(Memset640x480)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Device, MainMenuScreen, MainMenuScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReplayRuns, MainMenuScreen, MainMenuScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Device, MainMenuAfterMessage, MainMenuAfterMessage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReplayRuns, MainMenuAfterMessage, MainMenuAfterMessage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Device, SolidBar300x30, SolidBar)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BarRows, SolidBar300x30, SolidBar)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Device, PatternBar300x30, PatternBar)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BarRows, PatternBar300x30, PatternBar)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Device, Line10Pixels, ShortLine);
BENCHMARK_CAPTURE(ReplayPixels, Line10Pixels, ShortLine);
BENCHMARK_CAPTURE(Device, ThinLine571Pixels, LongLine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReplayPixels, ThinLine571Pixels, LongLine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Device, HorizontalLine571Pixels, HorizontalLine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReplayRuns, HorizontalLine571Pixels, HorizontalLine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Device, ThickLine571Pixels, ThickLine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Device, TriplexText20Size3, TriplexText)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReplayRuns, TriplexText20Size3, TriplexText)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Device, ThickTriplexText20Size3, ThickTriplexText)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReplayRuns, ThickTriplexText20Size3, ThickTriplexText)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Device, TriplexText20Size3Unseen, UnseenTriplexText)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Device, SnakeStep, SnakeSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReplayStores, SnakeStep, SnakeSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(Compose)->Unit(benchmark::kMicrosecond);
BENCHMARK(TableConversion)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Screenshot, MainMenu, MainMenuScreen)->Unit(benchmark::kMillisecond);

}  // namespace
