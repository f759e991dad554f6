// Clips: everything the player sees, written as an animated GIF while the program
// runs. Each picture shown is a frame lasting its machine time (in GIF's 1/100 s,
// the rounding carried on so that the total stays right), 640 x 480 in the 16
// VGA colours, the text screen centred on black; a frame holds only the rectangle
// that changed, the pixels in it that stay transparent. A few threads beside the
// program encode the frames. Memory stays the same however long the session.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture.h"

// A part of a clip's screen, in pixels.
struct ClipArea {
  int left = 0, top = 0, width = 0, height = 0;
  bool Empty() const { return width == 0; }
  // The smallest area holding both.
  ClipArea With(const ClipArea& other) const;
};

class ClipWriter {
 public:
  // Creates (or empties) the GIF file at `path`, whose frames show `colours` (a
  // picture's palette holds only these); nullptr and `error` when it cannot.
  static std::unique_ptr<ClipWriter> Open(const std::string& path,
                                          const std::array<uint32_t, 16>& colours, std::string& error);
  ~ClipWriter();
  ClipWriter(const ClipWriter&) = delete;
  ClipWriter& operator=(const ClipWriter&) = delete;

  // The picture shown from machine time `now` on.
  void Show(uint64_t now, IndexedFrame picture);
  // The session ends at `now`: the last picture's frame and the end of the file.
  // False, with the reason on stderr, when the clip could not be written whole.
  bool Finish(uint64_t now);

 private:
  struct Gif;
  struct Encoders;
  ClipWriter(std::unique_ptr<Gif> gif, std::string path, const std::array<uint32_t, 16>& colours);
  // Writes the pending picture as a frame of `hundredths`, the part that differs from the file's.
  void WritePending(int hundredths);
  // Writes the frames encoded so far, in their order, waiting for them while too many
  // wait to be written; with `all`, until all are.
  void WriteEncoded(bool all);
  // Tells why the clip is not whole, and that it ends here (`after`) where it is cut.
  void Fail(const std::string& what, const char* after = "; it ends here");
  // A write the system refused: as Fail, with its reason, but for one a stop signal cut short.
  void WriteFailed();

  std::unique_ptr<Gif> gif_;
  std::string path_;
  std::array<uint32_t, 16> colours_;
  bool failed_ = false;
  std::optional<uint64_t> start_;  // when the first picture was shown
  uint64_t written_ = 0;           // hundredths of a second the frames in the file last
  IndexedFrame shown_;             // the picture shown now, as the machine gave it
  std::vector<uint8_t> pending_;   // the same, 640 x 480 in VGA colours: not yet in the file
  std::vector<uint8_t> file_;      // what the file shows after its frames so far
  ClipArea changed_;               // where the pictures since the file's last frame changed
  std::unique_ptr<Encoders> encoders_;  // the frames on their way into the file
};
