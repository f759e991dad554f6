#include "session/clip.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "session/utf8.h"

// giflib encodes into `out`, through WriteBytes, so that what it has written can be
// flushed and checked: the header before anything starts, the rest at the end.
struct ClipWriter::Gif {
  std::FILE* out = nullptr;
  GifFileType* file = nullptr;
  // Ends the file; false when giflib or the file could not write it whole.
  bool Close(int& code) {
    const bool encoded = !file || EGifCloseFile(file, &code) == GIF_OK;
    file = nullptr;
    const bool written = !out || std::fclose(out) == 0;
    out = nullptr;
    return encoded && written;
  }
  ~Gif() {
    int code = 0;
    Close(code);
  }
};

namespace {

constexpr int ClipWidth = 640, ClipHeight = 480;
constexpr int LongestFrame = 65535;  // hundredths: the most a frame's 16-bit delay holds

// Pictures are compared with memcmp, and where they differ a word at a time.
using Word = uint64_t;
constexpr int WordBytes = sizeof(Word);
Word WordAt(const uint8_t* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The first byte before `end` where rows `a` and `b` differ; `end` when none does.
int FirstDifference(const uint8_t* a, const uint8_t* b, int end) {
  if (std::memcmp(a, b, static_cast<std::size_t>(end)) == 0) return end;
  int x = 0;
  while (x + WordBytes <= end && WordAt(a + x) == WordAt(b + x)) x += WordBytes;
  while (x < end && a[x] == b[x]) ++x;
  return x;
}

// The last byte from `begin` on, before `end`, where they differ; `begin` - 1 when none does.
int LastDifference(const uint8_t* a, const uint8_t* b, int begin, int end) {
  if (std::memcmp(a + begin, b + begin, static_cast<std::size_t>(end - begin)) == 0) return begin - 1;
  int x = end;
  while (x - WordBytes >= begin && WordAt(a + x - WordBytes) == WordAt(b + x - WordBytes)) x -= WordBytes;
  while (x > begin && a[x - 1] == b[x - 1]) --x;
  return x - 1;
}

// Where two pictures with rows of `stride` bytes differ inside `area`; empty when they do not.
ClipArea Difference(const uint8_t* a, const uint8_t* b, int stride, const ClipArea& area) {
  const auto rowsDiffer = [&](int y) {
    const std::size_t at = static_cast<std::size_t>(y) * stride + area.left;
    return std::memcmp(a + at, b + at, static_cast<std::size_t>(area.width)) != 0;
  };
  int top = area.top, bottom = area.top + area.height - 1;
  while (top <= bottom && !rowsDiffer(top)) ++top;
  if (top > bottom) return {};
  while (!rowsDiffer(bottom)) --bottom;
  int left = area.width, right = -1;  // in the area
  for (int y = top; y <= bottom && (left > 0 || right < area.width - 1); ++y) {
    const uint8_t *p = a + y * stride + area.left, *q = b + y * stride + area.left;
    left = FirstDifference(p, q, left);
    right = LastDifference(p, q, right + 1, area.width);
  }
  return {area.left + left, top, right - left + 1, bottom - top + 1};
}

// The lowest of the 16 colours that no pixel of `area` changes to, from `before` to
// `now` (pictures of the clip's size); NO_TRANSPARENT_COLOR when each one does.
int KeptColour(const uint8_t* now, const uint8_t* before, const ClipArea& area) {
  std::array<bool, 256> taken{};
  for (int y = area.top; y < area.top + area.height; ++y) {
    const uint8_t *p = now + y * ClipWidth + area.left, *q = before + y * ClipWidth + area.left;
    for (int x = 0; x < area.width; x += WordBytes) {
      const int end = std::min(x + WordBytes, area.width);
      if (end - x == WordBytes && WordAt(p + x) == WordAt(q + x)) continue;
      for (int i = x; i < end; ++i) taken[p[i]] |= p[i] != q[i];
    }
  }
  const auto free = std::find(taken.begin(), taken.begin() + 16, false);
  return free == taken.begin() + 16 ? NO_TRANSPARENT_COLOR : static_cast<int>(free - taken.begin());
}

// A row of `width` pixels from `before` to `now`, into `out`: those that stay as
// `kept`, or as their own colour where that goes on the run before them (either
// shows the same; the longer run takes less room).
void Kept(const uint8_t* now, const uint8_t* before, int width, uint8_t kept, uint8_t* out) {
  const Word keptWord = kept * (~Word{0} / 255);  // in each of its bytes
  for (int x = 0; x < width; x += WordBytes) {
    const int end = std::min(x + WordBytes, width);
    if (end - x == WordBytes && WordAt(now + x) == WordAt(before + x)) {
      std::memcpy(out + x, &keptWord, sizeof keptWord);
      continue;
    }
    for (int i = x; i < end; ++i) {
      out[i] = now[i] == before[i] && (i == 0 || out[i - 1] != now[i]) ? kept : now[i];
    }
  }
}

// What went wrong, from giflib's error code: the system's reason for a failed write.
std::string Reason(int code) {
  const bool write = code == 0 || code == E_GIF_ERR_WRITE_FAILED || code == E_GIF_ERR_DISK_IS_FULL;
  return write ? std::strerror(errno) : GifErrorString(code);
}

int WriteBytes(GifFileType* gif, const GifByteType* bytes, int length) {
  return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), static_cast<std::FILE*>(gif->UserData)));
}

}  // namespace

std::unique_ptr<ClipWriter> ClipWriter::Open(const std::string& path,
                                             const std::array<uint32_t, 16>& colours,
                                             std::string& error) {
  auto gif = std::make_unique<Gif>();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || !(gif->out = ::fdopen(fd, "wb"))) {
    error = path + ": cannot be written (" + std::strerror(errno) + ")";
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  int code = 0;
  gif->file = EGifOpen(gif->out, WriteBytes, &code);
  if (!gif->file) {
    error = path + ": cannot be written (" + Reason(code) + ")";
    return nullptr;
  }
  std::array<GifColorType, 16> gifColours{};
  for (std::size_t i = 0; i < gifColours.size(); ++i) {
    gifColours[i] = {static_cast<GifByteType>(colours[i] >> 16),
                     static_cast<GifByteType>(colours[i] >> 8), static_cast<GifByteType>(colours[i])};
  }
  ColorMapObject* map = GifMakeMapObject(16, gifColours.data());
  EGifSetGifVersion(gif->file, true);
  // The screen, then the loop that makes viewers play it again and again; in the
  // file before anything starts, so that a file that takes nothing is found then.
  static const GifByteType Netscape[] = "NETSCAPE2.0";
  static const GifByteType Forever[] = {1, 0, 0};
  const bool encoded =
      map && EGifPutScreenDesc(gif->file, ClipWidth, ClipHeight, 4, 0, map) == GIF_OK &&
      EGifPutExtensionLeader(gif->file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
      EGifPutExtensionBlock(gif->file, 11, Netscape) == GIF_OK &&
      EGifPutExtensionBlock(gif->file, 3, Forever) == GIF_OK &&
      EGifPutExtensionTrailer(gif->file) == GIF_OK;
  GifFreeMapObject(map);
  if (!encoded || std::fflush(gif->out) != 0) {
    error = path + ": cannot be written (" + Reason(encoded ? 0 : gif->file->Error) + ")";
    return nullptr;
  }
  return std::unique_ptr<ClipWriter>(new ClipWriter(std::move(gif), path, colours));
}

ClipWriter::ClipWriter(std::unique_ptr<Gif> gif, std::string path,
                       const std::array<uint32_t, 16>& colours)
    : gif_(std::move(gif)), path_(std::move(path)), colours_(colours),
      pending_(ClipWidth * ClipHeight), file_(ClipWidth * ClipHeight) {}

ClipWriter::~ClipWriter() = default;

void ClipWriter::Show(uint64_t now, IndexedFrame picture) {
  if (failed_) return;
  // Only what changed since the last picture is looked at again.
  const bool sameKind = start_ && picture.width == shown_.width &&
                        picture.height == shown_.height && picture.palette == shown_.palette;
  ClipArea changed{0, 0, picture.width, picture.height};
  if (sameKind) {
    changed = Difference(shown_.indices.data(), picture.indices.data(), picture.width, changed);
    if (changed.Empty()) return;  // the same picture goes on
  }
  if (start_) {
    // A picture shown for less than half a hundredth is left out; its time goes to the next.
    const uint64_t due = (now - *start_ + 5) / 10;
    if (due > written_) WritePending(static_cast<int>(std::min<uint64_t>(due - written_, INT32_MAX)));
  } else {
    start_ = now;
  }
  // Each palette index as the file's colour it is shown in: mostly the index itself,
  // and then rows are copied as they are.
  std::array<uint8_t, 16> colourOf{};
  bool itself = true;
  for (std::size_t i = 0; i < colourOf.size(); ++i) {
    colourOf[i] = static_cast<uint8_t>(
        std::find(colours_.begin(), colours_.end(), picture.palette[i]) - colours_.begin());
    itself = itself && colourOf[i] == i;
  }
  const int left = (ClipWidth - picture.width) / 2, top = (ClipHeight - picture.height) / 2;
  if (sameKind) {
    changed_ = changed_.With({left + changed.left, top + changed.top, changed.width, changed.height});
  } else {
    std::fill(pending_.begin(), pending_.end(), 0);  // black around a smaller picture
    changed_ = {0, 0, ClipWidth, ClipHeight};
  }
  for (int y = changed.top; y < changed.top + changed.height; ++y) {
    const uint8_t* in = picture.indices.data() + y * picture.width + changed.left;
    uint8_t* out = pending_.data() + (top + y) * ClipWidth + left + changed.left;
    if (itself) {
      std::memcpy(out, in, static_cast<std::size_t>(changed.width));
    } else {
      for (int x = 0; x < changed.width; ++x) out[x] = colourOf[in[x] & 15];
    }
  }
  shown_ = std::move(picture);
}

bool ClipWriter::Finish(uint64_t now) {
  if (!gif_->file) return !failed_;
  if (start_) {
    const uint64_t due = (now - *start_ + 5) / 10;
    WritePending(static_cast<int>(std::clamp<uint64_t>(due > written_ ? due - written_ : 0, 1, INT32_MAX)));
  }
  int code = 0;
  if (!gif_->Close(code)) Fail(Reason(code));
  return !failed_;
}

void ClipWriter::Discard() {
  if (gif_->file) {
    int code = 0;
    EGifCloseFile(gif_->file, &code);
    gif_->file = nullptr;
  }
  // Only a file of its own: a device or a pipe it was written to stays.
  struct stat file {};
  if (::lstat(path_.c_str(), &file) == 0 && S_ISREG(file.st_mode)) ::unlink(path_.c_str());
}

void ClipWriter::WritePending(int hundredths) {
  // The file's picture can differ from the pending one only where pictures changed since.
  const ClipArea changed = written_ == 0 ? ClipArea{0, 0, ClipWidth, ClipHeight}
                                         : Difference(file_.data(), pending_.data(), ClipWidth, changed_);
  changed_ = {};
  for (bool first = true; hundredths > 0 && !failed_; hundredths -= LongestFrame, first = false) {
    // The first frame of the clip is whole; a frame that changes nothing (the rest
    // of a long one) is one pixel. Later frames leave the pixels that stay
    // transparent, in a colour none of the pixels that change takes.
    const ClipArea area = first && !changed.Empty() ? changed : ClipArea{0, 0, 1, 1};
    const int transparent = first && written_ > 0 ? KeptColour(pending_.data(), file_.data(), area)
                                                  : NO_TRANSPARENT_COLOR;
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, std::min(hundredths, LongestFrame), transparent};
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    bool written = EGifPutExtension(gif_->file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                                    extension) == GIF_OK &&
                   EGifPutImageDesc(gif_->file, area.left, area.top, area.width, area.height,
                                    false, nullptr) == GIF_OK;
    std::array<uint8_t, ClipWidth> line{};
    for (int y = area.top; written && y < area.top + area.height; ++y) {
      uint8_t* now = pending_.data() + y * ClipWidth + area.left;
      if (transparent != NO_TRANSPARENT_COLOR) {
        Kept(now, file_.data() + y * ClipWidth + area.left, area.width, static_cast<uint8_t>(transparent),
             line.data());
        now = line.data();
      }
      written = EGifPutLine(gif_->file, now, area.width) == GIF_OK;
    }
    if (!written) {
      Fail(Reason(gif_->file->Error));
      return;
    }
    for (int y = area.top; first && y < area.top + area.height; ++y) {
      std::memcpy(file_.data() + y * ClipWidth + area.left, pending_.data() + y * ClipWidth + area.left,
                  static_cast<std::size_t>(area.width));
    }
    written_ += static_cast<uint64_t>(std::min(hundredths, LongestFrame));
  }
}

void ClipWriter::Fail(const std::string& what) {
  if (failed_) return;
  failed_ = true;
  std::cerr << "zwirbel: clip " << EscapeControls(path_) << ": cannot be written (" << what << "); it ends here\n";
}

ClipArea ClipArea::With(const ClipArea& other) const {
  if (Empty()) return other;
  if (other.Empty()) return *this;
  const int x = std::min(left, other.left), y = std::min(top, other.top);
  return {x, y, std::max(left + width, other.left + other.width) - x,
          std::max(top + height, other.top + other.height) - y};
}
