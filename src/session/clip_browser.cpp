// The browser machine writes no clips: a page has no folder to put them in.
#include "session/clip.h"

struct ClipWriter::Gif {};

std::unique_ptr<ClipWriter> ClipWriter::Open(const std::string& path, const std::array<uint32_t, 16>&,
                                             std::string& error) {
  error = path + ": a web page writes no files";
  return nullptr;
}

ClipWriter::~ClipWriter() = default;
void ClipWriter::Show(uint64_t, IndexedFrame) {}
bool ClipWriter::Finish(uint64_t) { return false; }
