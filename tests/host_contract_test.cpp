// The rules the PC keeps for every host (platform/host.h): a press waits for the
// program, the machine stands still while the player is away and says so, a full
// keyboard buffer is told, steps keep their pace, a jump gives the host turns. A host
// here only tells what its platform would.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"

namespace {

// Tells the PC what a test gives it to, in its pauses and while the player is away.
class TellingHost : public Host {
 public:
  std::function<void(HostEvents&)> inPause, whileAway, inWait;
  std::vector<std::string> titles;
  std::vector<std::chrono::steady_clock::time_point> pauseEnds;  // each pause's due end
  int served = 0, resumed = 0;
  struct Turn {
    uint64_t now, until;
    std::chrono::steady_clock::time_point when;
  };
  std::vector<Turn> turns;  // while the machine ran unseen

  void Attach(HostEvents& pc) override { pc_ = &pc; }
  bool OpenDisplay(std::string&) override { return true; }
  void ShowFrame(const IndexedFrame&) override {}
  void ShowStopped(bool, const char* title) override { titles.push_back(title); }
  void Sleep(std::chrono::steady_clock::time_point until) override {
    pauseEnds.push_back(until);
    if (inPause) inPause(*pc_);
  }
  uint64_t WaitForInput(std::optional<uint64_t> timeoutMs) override {
    if (inWait) inWait(*pc_);
    return timeoutMs.value_or(1);
  }
  void PollEvents() override {}
  bool ServeWhileAway() override {
    ++served;
    if (whileAway) whileAway(*pc_);
    return true;
  }
  void Resumed() override { ++resumed; }
  void RunsUnseen(uint64_t now, uint64_t until) override {
    turns.push_back({now, until, std::chrono::steady_clock::now()});
  }
  LocalDateTime Clock(uint64_t) override { return {}; }
  void WarpPointer(int, int) override {}

 private:
  HostEvents* pc_ = nullptr;
};

class HostContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPc();
    auto owned = std::make_unique<TellingHost>();
    host = owned.get();
    PC.Attach(std::move(owned), nullptr);
  }
  void TearDown() override { ResetPc(); }

  TellingHost* host = nullptr;
};

// After a button went down the PC takes nothing more until it calls the host again,
// so a click and its release told at once never reach the program as no click at all.
TEST_F(HostContractTest, APressWaitsUntilThePcCallsTheHostAgain) {
  std::vector<bool> takes;
  host->inPause = [&](HostEvents& pc) {
    takes.push_back(pc.TakesInput());
    pc.Button(MouseButton::Left, true);
    takes.push_back(pc.TakesInput());
    pc.Button(MouseButton::Left, false);  // a release closes nothing
    pc.KeyDown(0x1E, 'a');
    takes.push_back(pc.TakesInput());
  };
  PC.Delay(10);
  PC.Delay(10);
  EXPECT_EQ(takes, (std::vector<bool>{true, false, false, true, false, false}));
}

// The player away (the display hidden, or the focus gone that it had): the pause
// stands still while the host serves its own events, its title says so, and the
// machine time moves by the pause alone. A window that never had the focus runs on.
TEST_F(HostContractTest, ThePauseStandsStillWhileThePlayerIsAway) {
  const struct {
    const char* how;
    std::function<void(HostEvents&)> away, back;
  } cases[] = {
      {"hidden", [](HostEvents& pc) { pc.Hidden(true); }, [](HostEvents& pc) { pc.Hidden(false); }},
      {"the focus lost that it had",
       [](HostEvents& pc) {
         pc.Focus(true);
         pc.Focus(false);
       },
       [](HostEvents& pc) { pc.Focus(true); }},
  };
  for (const auto& [how, away, back] : cases) {
    SCOPED_TRACE(how);
    SetUp();
    bool wentAway = false;
    host->inPause = [&](HostEvents& pc) {
      if (!std::exchange(wentAway, true)) away(pc);
    };
    host->whileAway = [&](HostEvents& pc) {
      EXPECT_TRUE(pc.Away());
      if (host->served == 3) back(pc);
      if (host->served == 10) {  // still away: the rule is broken, and the test ends
        pc.Hidden(false);
        pc.Focus(true);
      }
    };
    PC.Delay(100);
    EXPECT_EQ(host->served, 3);
    EXPECT_EQ(host->resumed, 1);
    EXPECT_EQ(host->titles, (std::vector<std::string>{"Zwirbel (angehalten)", "Zwirbel"}));
    EXPECT_EQ(PC.Now(), 100u);
    TearDown();
  }
  SetUp();
  host->inPause = [](HostEvents& pc) { pc.Focus(false); };
  host->whileAway = [](HostEvents& pc) { pc.Focus(true); };  // were it away, it comes back
  PC.Delay(100);
  EXPECT_EQ(host->served, 0) << "never had the focus";
  EXPECT_TRUE(host->titles.empty());
}

// Pauses in a row are due one pause after another, whatever the program and the
// host spend between them (this host wakes at once); a wait for input or a fall
// behind by more than a pause starts them afresh.
TEST_F(HostContractTest, PausesInARowKeepTheirPace) {
  using std::chrono::milliseconds;
  for (int i = 0; i < 3; ++i) PC.Delay(50);
  ASSERT_EQ(host->pauseEnds.size(), 3u);
  EXPECT_EQ(host->pauseEnds[1] - host->pauseEnds[0], milliseconds(50));
  EXPECT_EQ(host->pauseEnds[2] - host->pauseEnds[1], milliseconds(50));

  host->inWait = [](HostEvents& pc) { pc.KeyDown(0x1E, 'a'); };
  auto before = std::chrono::steady_clock::now();
  PC.ReadKey();
  PC.Delay(50);
  EXPECT_GE(host->pauseEnds.back(), before + milliseconds(50)) << "after a wait";
  EXPECT_LT(host->pauseEnds.back(), host->pauseEnds[2] + milliseconds(50)) << "after a wait";

  PC.Delay(20);
  std::this_thread::sleep_until(host->pauseEnds.back() + milliseconds(21));
  before = std::chrono::steady_clock::now();
  PC.Delay(20);
  EXPECT_GE(host->pauseEnds.back(), before + milliseconds(20)) << "after a fall behind";
}

// A jump to `until`, as the session tools make one.
struct Jump final : SessionHooks {
  uint64_t until = 0;
  std::optional<uint64_t> JumpingTo() const override {
    return PC.Now() < until ? std::optional(until) : std::nullopt;
  }
  bool Landed(bool wasUnseen) override { return wasUnseen && PC.Now() >= until; }
};

// A jump's pauses take no real time, and the host has a turn after every UnseenTurn of
// the run's real time, told how far it has come, and once more where it lands.
TEST_F(HostContractTest, AJumpGivesTheHostATurnNowAndThen) {
  Jump jump;
  jump.until = uint64_t{1} << 40;
  auto owned = std::make_unique<TellingHost>();
  host = owned.get();
  PC.Attach(std::move(owned), &jump);
  const auto start = std::chrono::steady_clock::now();
  while (host->turns.size() < 2 && std::chrono::steady_clock::now() - start < 10 * UnseenTurn) PC.Delay(1);
  ASSERT_EQ(host->turns.size(), 2u);
  EXPECT_TRUE(host->pauseEnds.empty());
  EXPECT_GE(host->turns[0].when - start, UnseenTurn);
  EXPECT_GE(host->turns[1].when - host->turns[0].when, UnseenTurn);
  EXPECT_EQ(host->turns[1].now, PC.Now());
  EXPECT_EQ(host->turns[1].until, jump.until);

  jump.until = PC.Now() + 3;
  for (int i = 0; i < 3; ++i) PC.Delay(1);
  ASSERT_EQ(host->turns.size(), 3u);
  EXPECT_EQ(host->turns[2].now, jump.until);
  EXPECT_EQ(host->turns[2].until, jump.until);
  EXPECT_EQ(host->pauseEnds.size(), 1u) << "where it lands, the picture is shown";
  PC.Delay(1);
  EXPECT_EQ(host->turns.size(), 3u);
  EXPECT_EQ(host->pauseEnds.size(), 2u);
}

// Text that comes all at once waits for room, which the PC tells.
TEST_F(HostContractTest, TellsWhenTheKeyboardBufferIsFull) {
  std::vector<bool> full;
  host->inPause = [&](HostEvents& pc) {
    for (std::size_t i = 0; i <= KeyboardBuffer::Capacity; ++i) {
      full.push_back(pc.KeyboardFull());
      pc.KeyDown(0x1E, 'a');
    }
  };
  PC.Delay(10);
  std::vector<bool> expected(KeyboardBuffer::Capacity, false);
  expected.push_back(true);
  EXPECT_EQ(full, expected);
}

}  // namespace
