// Pacing of Delay in the window: the snake's speed is the pause after each step,
// so Delay(20) must take 20 ms, not 21 or 30. Needs a display (e.g. xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "hosts/hosts.h"
#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "session/script.h"

namespace {

void WindowDelay20(benchmark::State& state) {
  PC.Attach(MakeWindowHost(WindowOptions{1, false}, std::nullopt), nullptr);
  std::string whyNot;
  if (!PC.OpenDisplay(whyNot)) {
    state.SkipWithError(("no window: " + whyNot).c_str());
    PC.Detach();
    return;
  }
  Graphics.InitGraph(9, 2, "");
  Graphics.SetFillStyle(9, 3);
  Graphics.Bar(0, 0, 639, 479);  // something to show each time, as in play
  std::vector<double> took;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Console.Delay(20);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    took.push_back(elapsed.count() * 1000);
  }
  std::sort(took.begin(), took.end());
  state.counters["mean_ms"] = std::accumulate(took.begin(), took.end(), 0.0) / static_cast<double>(took.size());
  state.counters["p99_ms"] = took[took.size() * 99 / 100];
  state.counters["max_ms"] = took.back();
  ResetPc();
}

BENCHMARK(WindowDelay20)->Iterations(500)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
