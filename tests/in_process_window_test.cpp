// The program's window in this process, on a private X server with a window
// manager: played with SDL's virtual gamepad (plugged in while it runs), and a
// pause that goes on with what was left of it after the machine stood still.
// Before them, the directions of the d-pad and the sticks; after them, text that
// comes without a key, recorded.
#include "hosts/gamepad.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hosts/hosts.h"
#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/machine.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"
#include "platform/pc_keys.h"
#include "session/recorder.h"
#include "session/script.h"
#include "session/session.h"
#include "support/program_run.h"
#include "support/x_display.h"

// Every picture the window puts on the screen is counted on its way to SDL.
int PicturesPresented = 0;
extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
  using Present = void (*)(SDL_Renderer*);
  static const auto real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  ++PicturesPresented;
  real(renderer);
}

namespace {

using namespace std::chrono_literals;

// The GL driver that SDL loads for the window keeps memory for the life of the
// process, and SDL unloads it with the window: in this process, which the leak
// checker watches, it must stay loaded, so that what it keeps stays reachable.
void KeepGraphicsDriversLoaded() {
  // Named first, opened after: opening inside the walk could deadlock the loader
  // against a thread of the driver that loads a library meanwhile.
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* found) {
        if (info->dlpi_name && std::string_view(info->dlpi_name).find("_dri.so") != std::string_view::npos) {
          static_cast<std::vector<std::string>*>(found)->emplace_back(info->dlpi_name);
        }
        return 0;
      },
      &drivers);
  for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

TEST(GamepadTest, DirectionsAreTheKeypadsEight) {
  struct DirectionCase {
    int dx, dy;
    std::optional<int> key;
  };
  const DirectionCase cases[] = {
      {-1, -1, HidUsage::Keypad7}, {0, -1, HidUsage::Keypad8}, {1, -1, HidUsage::Keypad9},
      {-1, 0, HidUsage::Keypad4},  {0, 0, std::nullopt},       {1, 0, HidUsage::Keypad6},
      {-1, 1, HidUsage::Keypad1},  {0, 1, HidUsage::Keypad2},  {1, 1, HidUsage::Keypad3},
      {2, 0, std::nullopt},
  };
  for (const DirectionCase& c : cases) EXPECT_EQ(DirectionKey(c.dx, c.dy), c.key) << c.dx << ", " << c.dy;
}

TEST(GamepadTest, SticksPointInEightSectorsAndRestInTheMiddle) {
  struct StickCase {
    int x, y;
    std::optional<int> key;
  };
  const StickCase cases[] = {
      {32767, 0, HidUsage::Keypad6},      {32767, 12000, HidUsage::Keypad6},  // 20 degrees: right
      {32767, 16000, HidUsage::Keypad3},  {23170, 23170, HidUsage::Keypad3},  // 26, 45 degrees
      {0, 32767, HidUsage::Keypad2},      {-23170, 23170, HidUsage::Keypad1},
      {-32768, 0, HidUsage::Keypad4},     {-23170, -23170, HidUsage::Keypad7},
      {0, -32768, HidUsage::Keypad8},     {23170, -23170, HidUsage::Keypad9},
      {0, 0, std::nullopt},               {12000, -10000, std::nullopt},  // a light touch
  };
  for (const StickCase& c : cases) EXPECT_EQ(StickDirection(c.x, c.y), c.key) << c.x << ", " << c.y;
  EXPECT_EQ(StickSpeed(0), 0);
  EXPECT_EQ(StickSpeed(7000), 0);
  EXPECT_EQ(StickSpeed(32767), 1);
  EXPECT_EQ(StickSpeed(-32768), -1);
  EXPECT_GT(StickSpeed(20000), 0.4);
  EXPECT_LT(StickSpeed(20000), 0.6);
}

// The program's window in this process: SDL's virtual gamepads live in the
// process that attaches them, and the machine's time can be read here.
class InProcessWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!VirtualDisplay::MissingTools().empty() || !VirtualDisplay::OnPath("openbox")) return;
    display_ = std::make_unique<VirtualDisplay>();
    // The window manager gives the window the focus: SDL hands gamepads to a focused window only.
    if (!display_->Start() || !display_->StartWindowManager()) display_.reset();
  }
  static void TearDownTestSuite() { display_.reset(); }

  void SetUp() override {
    if (!VirtualDisplay::MissingTools().empty() || !VirtualDisplay::OnPath("openbox")) {
      GTEST_SKIP() << "needs Xvfb, xdotool, xwd and openbox";
    }
    ASSERT_TRUE(display_) << "Xvfb or openbox did not start";
    ::setenv("DISPLAY", display_->Name().c_str(), 1);
    // SDL hands gamepads only to a window with the focus, unless told otherwise:
    // these tests must not hang on where the window manager puts the focus.
    ::setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    ResetPc();
  }

  // The window; the gamepad tests keep it running wherever the focus is.
  void Open(bool pause) {
    auto host = MakeWindowHost(WindowOptions{.scale = 1, .pause = pause}, std::nullopt);
    host_ = host.get();
    PC.Attach(std::move(host), nullptr);
    std::string whyNot;
    ASSERT_TRUE(PC.OpenDisplay(whyNot)) << whyNot;
    KeepGraphicsDriversLoaded();
  }

  void TearDown() override {
    if (joystick_) SDL_JoystickClose(joystick_);
    PC.Detach();
    ::unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
  }

  // A gamepad plugged in: SDL's standard buttons and axes, in SDL's order.
  void PlugIn() {
    SDL_VirtualJoystickDesc pad{};
    pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    pad.naxes = SDL_CONTROLLER_AXIS_MAX;
    pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    pad.name = "Zwirbel test pad";
    const int index = SDL_JoystickAttachVirtualEx(&pad);
    ASSERT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    ASSERT_TRUE(joystick_) << SDL_GetError();
    deviceIndex_ = index;
    // The window takes it as a game controller as soon as it hears of it.
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    ASSERT_TRUE(PumpUntil([id] { return SDL_GameControllerFromInstanceID(id) != nullptr; }));
  }

  void Unplug() {
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(deviceIndex_), 0) << SDL_GetError();
  }

  // The machine pauses in steps until `done` holds, five seconds at most.
  template <typename Done>
  static bool PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      PC.Delay(10);
    }
    return true;
  }

  // The keys that come, once `count` have or after a while; and any that follow soon.
  static std::vector<uint16_t> KeysAfter(std::size_t count) {
    std::vector<uint16_t> keys;
    auto take = [&keys] {
      while (!PC.Keys().Empty()) keys.push_back(PC.Keys().Pop());
    };
    PumpUntil([&] {
      take();
      return keys.size() >= count;
    });
    PC.Delay(100);
    take();
    return keys;
  }

  static inline std::unique_ptr<VirtualDisplay> display_;
  SDL_Joystick* joystick_ = nullptr;
  Host* host_ = nullptr;  // the window, attached to PC
  int deviceIndex_ = -1;
};

struct Control {
  bool axis;
  int which;  // an SDL_GameControllerButton or SDL_GameControllerAxis
  int value;
};

struct StepCase {
  const char* what;
  std::vector<Control> set;
  std::vector<uint16_t> keys;  // scan code and character, as the BIOS gives them
  uint16_t buttons;            // the mouse buttons held afterwards
};

TEST_F(InProcessWindowTest, PlaysAsKeypadMouseEnterAndF10AndCanBePluggedInAgain) {
  Open(false);
  const StepCase steps[] = {
      {"Start", {{false, SDL_CONTROLLER_BUTTON_START, 1}}, {0x1C0D}, 0},
      {"Start let go", {{false, SDL_CONTROLLER_BUTTON_START, 0}}, {}, 0},
      {"Back", {{false, SDL_CONTROLLER_BUTTON_BACK, 1}, {false, SDL_CONTROLLER_BUTTON_BACK, 0}}, {0x4400}, 0},
      {"d-pad up", {{false, SDL_CONTROLLER_BUTTON_DPAD_UP, 1}}, {0x4800}, 0},
      {"d-pad up and right", {{false, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1}}, {0x4900}, 0},
      {"d-pad let go",
       {{false, SDL_CONTROLLER_BUTTON_DPAD_UP, 0}, {false, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0}}, {}, 0},
      {"d-pad down, then left too",
       {{false, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1}, {false, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1}},
       {0x5000, 0x4F00}, 0},
      {"d-pad let go again",
       {{false, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0}, {false, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0}}, {}, 0},
      {"left stick right", {{true, SDL_CONTROLLER_AXIS_LEFTX, 32767}}, {0x4D00}, 0},
      {"left stick pushed further right", {{true, SDL_CONTROLLER_AXIS_LEFTX, 30000}}, {}, 0},
      {"left stick left, then up-left",
       {{true, SDL_CONTROLLER_AXIS_LEFTX, -32768}, {true, SDL_CONTROLLER_AXIS_LEFTY, -32768}},
       {0x4B00, 0x4700}, 0},
      {"left stick up, then back to the middle",
       {{true, SDL_CONTROLLER_AXIS_LEFTX, 0}, {true, SDL_CONTROLLER_AXIS_LEFTY, 0}}, {0x4800}, 0},
      {"A", {{false, SDL_CONTROLLER_BUTTON_A, 1}}, {}, 1},
      {"A and B", {{false, SDL_CONTROLLER_BUTTON_B, 1}}, {}, 3},
      {"A let go", {{false, SDL_CONTROLLER_BUTTON_A, 0}}, {}, 2},
      {"B let go", {{false, SDL_CONTROLLER_BUTTON_B, 0}}, {}, 0},
  };
  for (int plugging = 0; plugging < 2; ++plugging) {
    PlugIn();
    for (const StepCase& step : steps) {
      SCOPED_TRACE(testing::Message() << step.what << (plugging ? ", plugged in again" : ""));
      for (const Control& control : step.set) {
        // One at a time, as a player's fingers do.
        if (control.axis) {
          SDL_JoystickSetVirtualAxis(joystick_, control.which, static_cast<Sint16>(control.value));
        } else {
          SDL_JoystickSetVirtualButton(joystick_, control.which, static_cast<Uint8>(control.value));
        }
        PC.Delay(30);
      }
      EXPECT_EQ(KeysAfter(step.keys.size()), step.keys);
      EXPECT_TRUE(PumpUntil([&] { return MouseDriverChip.Buttons() == step.buttons; }))
          << "buttons " << MouseDriverChip.Buttons();
    }
    Unplug();
  }
}

// The right stick crosses the screen in about a second, and stops with the stick.
TEST_F(InProcessWindowTest, RightStickMovesThePointer) {
  Open(false);
  PlugIn();
  ASSERT_LT(MouseDriverChip.X(), 400);  // where the host pointer put it
  const int startY = MouseDriverChip.Y();
  const auto start = std::chrono::steady_clock::now();
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  ASSERT_TRUE(PumpUntil([] { return MouseDriverChip.X() == 639; })) << MouseDriverChip.X();
  // From the middle or so to the edge: about half a second.
  const auto halfAcross = std::chrono::steady_clock::now() - start;
  EXPECT_GT(halfAcross, 350ms);
  EXPECT_LT(halfAcross, 2s);
  EXPECT_EQ(MouseDriverChip.Y(), startY);
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_RIGHTX, 0);
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_RIGHTY, -32768);
  ASSERT_TRUE(PumpUntil([] { return MouseDriverChip.Y() == 0; })) << MouseDriverChip.Y();
  EXPECT_EQ(MouseDriverChip.X(), 639);
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_RIGHTY, 0);
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_RIGHTX, -20000);
  ASSERT_TRUE(PumpUntil([] { return MouseDriverChip.X() < 600; }));
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_RIGHTX, 0);
  PC.Delay(50);
  const int stoppedAt = MouseDriverChip.X();
  PC.Delay(300);
  EXPECT_EQ(MouseDriverChip.X(), stoppedAt) << "the stick in the middle";
  EXPECT_EQ(MouseDriverChip.Y(), 0);
}

// Another window takes the focus during a pause of 2 s and gives it back 1.5 s
// later: the pause ends 2 s of running after it began, as if the time away
// had not been; machine time moves by exactly the pause.
TEST_F(InProcessWindowTest, APauseGoesOnWithWhatWasLeftAfterStandingStill) {
  Open(true);
  const auto window = display_->WaitForWindow("Zwirbel", 15s);
  ASSERT_TRUE(window);
  const std::string ours = std::to_string(*window);
  const pid_t other = display_->Spawn({"xev", "-name", "Other"}, "/dev/null", "/dev/null");
  const auto otherWindow = display_->WaitForWindow("Other", 15s);
  ASSERT_TRUE(otherWindow);
  auto activate = [](const std::string& id) {
    return display_->Run({"xdotool", "windowactivate", "--sync", id}).exitCode == 0;
  };
  ASSERT_TRUE(activate(ours));
  PC.Delay(100);  // the focus is back before the pause begins

  std::chrono::steady_clock::duration away{};
  bool helped = false;
  std::thread player([&] {
    std::this_thread::sleep_for(800ms);
    if (!activate(std::to_string(*otherWindow))) return;
    if (display_->WaitForWindow("Zwirbel (angehalten)", 15s)) {
      const auto stopped = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(1500ms);
      helped = activate(ours) && display_->WaitForWindow("Zwirbel", 15s);
      away = std::chrono::steady_clock::now() - stopped;
    }
    // Whatever went wrong, the focus comes back, or the pause would never end.
    for (int tries = 0; !helped && tries < 10 && !activate(ours); ++tries) {
      std::this_thread::sleep_for(500ms);
    }
  });
  const uint64_t machineBefore = PC.Now();
  const auto start = std::chrono::steady_clock::now();
  PC.Delay(2000);
  const auto took = std::chrono::steady_clock::now() - start;
  player.join();
  ::kill(other, SIGTERM);
  WaitForExit(other, 15s);
  ASSERT_TRUE(helped) << "the other window did not take the focus and give it back";
  EXPECT_EQ(PC.Now() - machineBefore, 2000u);
  const auto running = took - away;
  EXPECT_GT(running, 1700ms) << "the pause went on while the machine stood still";
  EXPECT_LT(running, 2500ms) << "the pause began anew after standing still";
}

// A storm of window events (here 500 exposures and resizes queued at once) is
// answered by one redraw, not one for each.
TEST_F(InProcessWindowTest, QueuedWindowEventsAreFoldedIntoOneRedraw) {
  Open(false);
  PC.Delay(10);  // a picture on the screen
  host_->PollEvents();
  for (int i = 0; i < 500; ++i) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = i % 2 ? SDL_WINDOWEVENT_EXPOSED : SDL_WINDOWEVENT_SIZE_CHANGED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  PicturesPresented = 0;
  host_->PollEvents();
  EXPECT_EQ(PicturesPresented, 1);
  SDL_Event left;
  EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT), 0) << "all taken";
}

// Text that comes without a key of its own (an input method's) is recorded as the
// key lines that type it, a space among them.
TEST_F(InProcessWindowTest, TextWithoutAKeyIsRecordedAsTheKeysThatTypeIt) {
  const std::string path = MakeTempDir() + "/session.zws";
  Session session(PC);
  PC.Attach(MakeWindowHost(WindowOptions{.scale = 1, .pause = false}, std::nullopt), &session);
  std::string error;
  ASSERT_TRUE(PC.OpenDisplay(error)) << error;
  KeepGraphicsDriversLoaded();
  std::unique_ptr<Recorder> recorder = Recorder::Open(path, "", error);
  ASSERT_TRUE(recorder) << error;
  session.Record(std::move(recorder));
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::snprintf(event.text.text, sizeof event.text.text, "A b");
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  EXPECT_TRUE(PumpUntil([] { return PC.Keys().Size() == 3; })) << PC.Keys().Size();
  PC.Detach();  // the recording ends with the session
  std::istringstream recorded(ReadFile(path));
  std::string keys;
  for (std::string line; std::getline(recorded, line);) {
    if (line.starts_with("key ")) keys += line + "\n";
  }
  EXPECT_EQ(keys, "key A\nkey Space\nkey b\n");
}

}  // namespace
