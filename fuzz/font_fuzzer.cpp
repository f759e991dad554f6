// The stroked-font loader, through the graphics device: the input is TRIP.CHR in the
// driver directory; the device draws and measures text in it at several sizes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "hosts/hosts.h"
#include "platform/graphics_device.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "session/script.h"

namespace {

std::string FontFolder() {
  static const std::string folder = [] {
    std::string pattern = "/tmp/zwirbel-fuzz-font-XXXXXX";
    return std::string(::mkdtemp(pattern.data()));
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::ofstream(FontFolder() + "/TRIP.CHR", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ResetPc();
  PC.Attach(MakeHeadlessHost(LocalDateTime{}), nullptr);
  Graphics.SetFontFolder("/nonexistent");
  Graphics.InitGraph(9, 2, FontFolder());
  const std::string text = "Zwirbel \x84\x94\x81\xE1 Hoellisch";
  for (int charSize : {1, 3, 4, 10}) {
    for (int direction : {0, 1}) {
      Graphics.SetTextStyle(TriplexFont, direction, charSize);
      Graphics.SetTextJustify(charSize % 3, 2 - charSize % 3);
      Graphics.OutTextXY(320, 240, text);
      (void)Graphics.TextWidth(text);
    }
  }
  Graphics.SetTextStyle(TriplexFont, 0, 0);
  Graphics.SetUserCharSize(7, 3, 5, 2);
  Graphics.OutTextXY(0, 0, text);
  PC.Detach();
  return 0;
}
