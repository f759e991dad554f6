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

// Where two pictures of the clip's size differ; nullopt when they do not.
struct Rectangle {
  int left, top, width, height;
};

std::optional<Rectangle> Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                    int width = ClipWidth, int height = ClipHeight) {
  int top = 0, bottom = height - 1;
  const auto row = [&](const std::vector<uint8_t>& picture, int y) { return picture.data() + y * width; };
  const auto rowBytes = static_cast<std::size_t>(width);
  while (top < height && std::memcmp(row(a, top), row(b, top), rowBytes) == 0) ++top;
  if (top == height) return std::nullopt;
  while (std::memcmp(row(a, bottom), row(b, bottom), rowBytes) == 0) --bottom;
  int left = width - 1, right = 0;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t *p = row(a, y), *q = row(b, y);
    for (int x = 0; x < left; ++x) {
      if (p[x] != q[x]) left = x;
    }
    for (int x = width - 1; x > right; --x) {
      if (p[x] != q[x]) right = x;
    }
  }
  right = std::max(right, left);
  return Rectangle{left, top, right - left + 1, bottom - top + 1};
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
  std::optional<Rectangle> changed = Rectangle{0, 0, picture.width, picture.height};
  if (sameKind) {
    changed = Difference(shown_.indices, picture.indices, picture.width, picture.height);
    if (!changed) return;  // the same picture goes on
  }
  if (start_) {
    // A picture shown for less than half a hundredth is left out; its time goes to the next.
    const uint64_t due = (now - *start_ + 5) / 10;
    if (due > written_) WritePending(static_cast<int>(std::min<uint64_t>(due - written_, INT32_MAX)));
  } else {
    start_ = now;
  }
  // Each palette index as the file's colour it is shown in.
  std::array<uint8_t, 16> colourOf{};
  for (std::size_t i = 0; i < colourOf.size(); ++i) {
    colourOf[i] = static_cast<uint8_t>(
        std::find(colours_.begin(), colours_.end(), picture.palette[i]) - colours_.begin());
  }
  const int left = (ClipWidth - picture.width) / 2, top = (ClipHeight - picture.height) / 2;
  if (!sameKind) std::fill(pending_.begin(), pending_.end(), 0);  // black around a smaller picture
  for (int y = changed->top; y < changed->top + changed->height; ++y) {
    const uint8_t* in = picture.indices.data() + y * picture.width + changed->left;
    uint8_t* out = pending_.data() + (top + y) * ClipWidth + left + changed->left;
    for (int x = 0; x < changed->width; ++x) out[x] = colourOf[in[x] & 15];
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
  for (bool first = true; hundredths > 0 && !failed_; hundredths -= LongestFrame, first = false) {
    // The first frame of the clip is whole; a frame that changes nothing (the rest
    // of a long one) is one pixel.
    const Rectangle unchanged{0, 0, 1, 1};
    const Rectangle area = !first ? unchanged
                           : written_ == 0 ? Rectangle{0, 0, ClipWidth, ClipHeight}
                                           : Difference(file_, pending_).value_or(unchanged);
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, std::min(hundredths, LongestFrame),
                                 NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    bool written = EGifPutExtension(gif_->file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                                    extension) == GIF_OK &&
                   EGifPutImageDesc(gif_->file, area.left, area.top, area.width, area.height,
                                    false, nullptr) == GIF_OK;
    for (int y = 0; written && y < area.height; ++y) {
      written = EGifPutLine(gif_->file, pending_.data() + (area.top + y) * ClipWidth + area.left,
                            area.width) == GIF_OK;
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
