/*
 * Puts the game on a headless PC with a scripted session, and takes it down after the test.
 */
#include "support/headless_fixture.h"

#include "hosts/hosts.h"
#include "platform/console.h"
#include "platform/graphics_device.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"
#include "session/script.h"
#include "state/game_state.h"

void HeadlessTest::StartMachine(const std::string& scriptText, bool startGraphics,
                                const LocalDateTime& clock) {
  std::string error;
  // Parsed before any global is reset. A failed ASSERT_TRUE leaves only this method; the caller
  // goes on.
  std::unique_ptr<Script> script = Script::Parse(scriptText, "test-script", error);
  ASSERT_TRUE(script) << error;
  ResetPc();
  ResetGameState();
  transcript.clear();
  Console.CaptureTranscript(&transcript);
  session = std::make_unique<Session>(PC, std::move(script));
  PC.Attach(MakeHeadlessHost(clock), session.get());
  if (startGraphics) Graphics.InitGraph(9, 2, ZWIRBEL_DATA_DIR);
}

void HeadlessTest::TearDown() {
  Console.CaptureTranscript(nullptr);
  // The PC was given a bare pointer to the session, so it is detached before the session is
  // destroyed.
  PC.Detach();
  session.reset();
}

uint32_t HeadlessTest::ShownColour(const Frame& frame, int x, int y) {
  const uint8_t* p = frame.rgb.data() + 3 * (static_cast<std::size_t>(y) * frame.width + x);
  return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}

// The mask wraps the index into 0 to 15: 17 gives entry 1.
uint32_t HeadlessTest::VgaColour(int index) { return VgaPalette[index & 15]; }
