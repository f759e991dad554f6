#include "session/clip.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/graphics_device.h"
#include "platform/utf8.h"
#include "session/output_files.h"

// giflib writes the header through WriteBytes before anything starts, so that a file
// that takes nothing is found then; the frames follow as they are encoded, and
// giflib's end of the file last. Where the file takes no more, it is cut back to
// its last whole frame and ends there, so that it stays a GIF that viewers play.
struct ClipWriter::Gif {
  int fd = -1;
  GifFileType* file = nullptr;
  off_t size = 0;                      // the bytes written so far
  off_t wholeEnd = 0, wholeBefore = 0;  // where the last two whole frames end (or the header)
  int error = 0;                       // the system's, for the first write that failed
  int closeError = 0;                  // the system's, where the file could not be closed
  bool sealed = false;                 // ended where it was cut: giflib's end is not written

  bool Write(const void* bytes, std::size_t length) {
    if (sealed || error != 0) return error == 0;
    const std::size_t written = WriteAll(fd, bytes, length);
    size += static_cast<off_t>(written);
    if (written < length) error = errno;
    return error == 0;
  }
  // giflib's output.
  static int WriteBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    return static_cast<Gif*>(gif->UserData)->Write(bytes, static_cast<std::size_t>(length)) ? length : 0;
  }
  void FrameWritten() {
    wholeBefore = wholeEnd;
    wholeEnd = size;
  }
  // Cuts the file back to its last whole frame and writes the end there; where even
  // that byte finds no room, the frame before gives it room. A pipe or a device
  // keeps what it took.
  void Seal() {
    for (const off_t end : {wholeEnd, wholeBefore}) {
      if (::ftruncate(fd, end) != 0) break;
      if (::pwrite(fd, ";", 1, end) == 1) break;
    }
    sealed = true;
  }
  // Ends the file; false when giflib or the file could not write it whole.
  bool Close(int& code) {
    const bool encoded = !file || EGifCloseFile(file, &code) == GIF_OK;
    file = nullptr;
    if (error != 0 && !sealed) Seal();  // giflib's own end found no room
    if (fd >= 0 && ::close(fd) != 0) closeError = errno;
    fd = -1;
    return encoded && closeError == 0 && error == 0;
  }
  ~Gif() {
    int code = 0;
    Close(code);
  }
};

namespace {

constexpr int LongestFrame = 65535;       // hundredths: the most a frame's 16-bit delay holds
constexpr std::size_t SmallFrame = 8192;  // pixels: fewer are encoded by the program itself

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

// The lowest of the 16 colours that no pixel changes to, from `before` to `now`
// (`size` pixels each); NO_TRANSPARENT_COLOR when each one does.
int KeptColour(const uint8_t* now, const uint8_t* before, std::size_t size) {
  std::array<bool, 256> taken{};
  for (std::size_t x = 0; x < size; x += WordBytes) {
    const std::size_t end = std::min(x + WordBytes, size);
    if (end - x == WordBytes && WordAt(now + x) == WordAt(before + x)) continue;
    for (std::size_t i = x; i < end; ++i) taken[now[i]] |= now[i] != before[i];
  }
  const auto free = std::find(taken.begin(), taken.begin() + 16, false);
  return free == taken.begin() + 16 ? NO_TRANSPARENT_COLOR : static_cast<int>(free - taken.begin());
}

// The pixels of `now` that stay from `before` (`size` each) become `kept`, or keep
// their own colour where that goes on the run before them (either shows the same;
// the longer run takes less room).
void MakeTransparent(uint8_t* now, const uint8_t* before, std::size_t size, uint8_t kept) {
  const Word keptWord = kept * (~Word{0} / 255);  // in each of its bytes
  for (std::size_t x = 0; x < size; x += WordBytes) {
    const std::size_t end = std::min(x + WordBytes, size);
    if (end - x == WordBytes && WordAt(now + x) == WordAt(before + x)) {
      std::memcpy(now + x, &keptWord, sizeof keptWord);
      continue;
    }
    for (std::size_t i = x; i < end; ++i) {
      if (now[i] == before[i] && (i == 0 || now[i - 1] != now[i])) now[i] = kept;
    }
  }
}

// What went wrong, from giflib's error code: the system's reason for a failed write.
std::string Reason(int code) {
  const bool write = code == 0 || code == E_GIF_ERR_WRITE_FAILED || code == E_GIF_ERR_DISK_IS_FULL;
  return write ? std::strerror(errno) : GifErrorString(code);
}

// The clip's colours as giflib's colour map; nullptr when out of memory.
ColorMapObject* ColourMap(const std::array<uint32_t, 16>& colours) {
  std::array<GifColorType, 16> gifColours{};
  for (std::size_t i = 0; i < gifColours.size(); ++i) {
    gifColours[i] = {static_cast<GifByteType>(colours[i] >> 16),
                     static_cast<GifByteType>(colours[i] >> 8), static_cast<GifByteType>(colours[i])};
  }
  return GifMakeMapObject(16, gifColours.data());
}

// A frame on its way into the file: what giflib is to encode, then what it made of it.
struct ClipFrame {
  int hundredths = 0;
  ClipArea area;
  std::vector<uint8_t> pixels;  // area.width x area.height colours
  std::vector<uint8_t> before;  // what the file shows there before, when the pixels that stay
                                // are to be transparent (empty: the frame is opaque)
  std::vector<uint8_t> bytes;   // its control extension and image, as in the file
  int error = 0;                // giflib's error code when it could not be encoded
  bool done = false;
};

// A giflib encoder of its own, for frames one at a time, into memory. GIF compresses
// each frame on its own, so that frames encoded apart make the same bytes.
class FrameEncoder {
 public:
  explicit FrameEncoder(const std::array<uint32_t, 16>& colours) {
    int code = 0;
    std::vector<uint8_t> header;  // the screen's, which the clip has written already
    out_ = &header;
    gif_ = EGifOpen(this, Append, &code);
    ColorMapObject* map = ColourMap(colours);
    if (gif_ && (!map || EGifPutScreenDesc(gif_, ScreenWidth, ScreenHeight, 4, 0, map) != GIF_OK)) {
      EGifCloseFile(gif_, &code);
      gif_ = nullptr;
    }
    GifFreeMapObject(map);
  }
  ~FrameEncoder() {
    std::vector<uint8_t> end;
    out_ = &end;
    int code = 0;
    if (gif_) EGifCloseFile(gif_, &code);
  }
  FrameEncoder(const FrameEncoder&) = delete;
  FrameEncoder& operator=(const FrameEncoder&) = delete;

  void Encode(ClipFrame& frame) {
    frame.bytes.clear();
    out_ = &frame.bytes;
    if (!gif_) {
      frame.error = E_GIF_ERR_NOT_ENOUGH_MEM;
      return;
    }
    // The pixels that stay are transparent, in a colour none of those that change takes.
    const int transparent = frame.before.empty()
                                ? NO_TRANSPARENT_COLOR
                                : KeptColour(frame.pixels.data(), frame.before.data(), frame.pixels.size());
    if (transparent != NO_TRANSPARENT_COLOR) {
      MakeTransparent(frame.pixels.data(), frame.before.data(), frame.pixels.size(),
                      static_cast<uint8_t>(transparent));
    }
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, frame.hundredths, transparent};
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    const ClipArea& area = frame.area;
    bool encoded =
        EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK &&
        EGifPutImageDesc(gif_, area.left, area.top, area.width, area.height, false, nullptr) == GIF_OK;
    for (int y = 0; encoded && y < area.height; ++y) {
      encoded = EGifPutLine(gif_, frame.pixels.data() + y * area.width, area.width) == GIF_OK;
    }
    if (!encoded) frame.error = gif_->Error;
  }

 private:
  static int Append(GifFileType* gif, const GifByteType* bytes, int length) {
    std::vector<uint8_t>& out = *static_cast<FrameEncoder*>(gif->UserData)->out_;
    out.insert(out.end(), bytes, bytes + length);
    return length;
  }
  GifFileType* gif_ = nullptr;
  std::vector<uint8_t>* out_ = nullptr;
};

// How many threads encode frames beside the program, each with its own encoder:
// most of a clip's time is giflib's, a pixel at a time.
unsigned EncodingThreads() {
#ifdef __EMSCRIPTEN__
  return 0;  // the page has one thread: the program encodes as it goes
#else
  return std::clamp(std::thread::hardware_concurrency(), 1u, 4u) - 1;
#endif
}

}  // namespace

// Frames are encoded in the order they come, by the threads that are free (or by the
// program itself), and taken out in that order.
struct ClipWriter::Encoders {
  explicit Encoders(const std::array<uint32_t, 16>& colours) : colours_(colours), own_(colours) {
    const unsigned count = EncodingThreads();
    // Stop signals go to the program's thread, whose waits they cut short.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    try {
      for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // fewer threads, or none: the program encodes what is left
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  ~Encoders() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Encoders(const Encoders&) = delete;
  Encoders& operator=(const Encoders&) = delete;

  // As many frames wait to be taken as may: a few screens' worth.
  bool Full() {
    std::lock_guard lock(mutex_);
    return pixels_ > std::size_t{4} * ScreenWidth * ScreenHeight;
  }
  void Add(ClipFrame frame) {
    std::unique_lock lock(mutex_);
    // A small frame costs more to hand over than to encode: the program encodes it
    // itself when no frame waits before it.
    const bool handedOver = !threads_.empty() && (!frames_.empty() || frame.pixels.size() >= SmallFrame);
    if (!handedOver) {
      lock.unlock();
      own_.Encode(frame);
      frame.done = true;
      lock.lock();
    }
    waiting_ += handedOver;
    pixels_ += frame.pixels.size();
    frames_.push_back(std::move(frame));
    lock.unlock();
    if (handedOver) work_.notify_one();
  }
  // The first frame not yet taken, once it is encoded (waited for when `wait`); false
  // when there is none (or it is not encoded yet).
  bool Take(ClipFrame& frame, bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) encoded_.wait(lock, [this] { return frames_.empty() || frames_.front().done; });
    if (frames_.empty() || !frames_.front().done) return false;
    frame = std::move(frames_.front());
    frames_.pop_front();
    pixels_ -= frame.pixels.size();
    return true;
  }

 private:
  void Work() {
    FrameEncoder encoder(colours_);
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return stop_ || waiting_ > 0; });
      if (stop_) return;
      ClipFrame& frame = frames_[frames_.size() - waiting_--];  // stays where it is until done
      lock.unlock();
      encoder.Encode(frame);
      lock.lock();
      frame.done = true;
      encoded_.notify_all();
    }
  }

  const std::array<uint32_t, 16> colours_;
  FrameEncoder own_;  // the program's
  std::mutex mutex_;
  std::condition_variable work_, encoded_;
  std::deque<ClipFrame> frames_;  // in the file's order, from the first not yet taken
  std::size_t waiting_ = 0;       // of them, the last ones, not yet being encoded
  std::size_t pixels_ = 0;        // in them
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

std::unique_ptr<ClipWriter> ClipWriter::Open(const std::string& path,
                                             const std::array<uint32_t, 16>& colours,
                                             std::string& error) {
  auto gif = std::make_unique<Gif>();
  gif->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (gif->fd < 0) {
    error = path + ": cannot be written (" + std::strerror(errno) + ")";
    return nullptr;
  }
  int code = 0;
  gif->file = EGifOpen(gif.get(), Gif::WriteBytes, &code);
  if (!gif->file) {
    error = path + ": cannot be written (" + Reason(code) + ")";
    return nullptr;
  }
  ColorMapObject* map = ColourMap(colours);
  EGifSetGifVersion(gif->file, true);
  // The screen, then the loop that makes viewers play it again and again; in the
  // file before anything starts, so that a file that takes nothing is found then.
  static const GifByteType Netscape[] = "NETSCAPE2.0";
  static const GifByteType Forever[] = {1, 0, 0};
  const bool encoded =
      map && EGifPutScreenDesc(gif->file, ScreenWidth, ScreenHeight, 4, 0, map) == GIF_OK &&
      EGifPutExtensionLeader(gif->file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
      EGifPutExtensionBlock(gif->file, 11, Netscape) == GIF_OK &&
      EGifPutExtensionBlock(gif->file, 3, Forever) == GIF_OK &&
      EGifPutExtensionTrailer(gif->file) == GIF_OK;
  GifFreeMapObject(map);
  if (!encoded || gif->error != 0) {
    error = path + ": cannot be written (" +
            (gif->error != 0 ? std::strerror(gif->error) : GifErrorString(gif->file->Error)) + ")";
    return nullptr;
  }
  gif->FrameWritten();
  gif->FrameWritten();
  return std::unique_ptr<ClipWriter>(new ClipWriter(std::move(gif), path, colours));
}

ClipWriter::ClipWriter(std::unique_ptr<Gif> gif, std::string path,
                       const std::array<uint32_t, 16>& colours)
    : gif_(std::move(gif)), path_(std::move(path)), colours_(colours),
      pending_(ScreenWidth * ScreenHeight), file_(ScreenWidth * ScreenHeight),
      encoders_(std::make_unique<Encoders>(colours)) {}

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
  const int left = (ScreenWidth - picture.width) / 2, top = (ScreenHeight - picture.height) / 2;
  if (sameKind) {
    changed_ = changed_.With({left + changed.left, top + changed.top, changed.width, changed.height});
  } else {
    std::fill(pending_.begin(), pending_.end(), 0);  // black around a smaller picture
    changed_ = {0, 0, ScreenWidth, ScreenHeight};
  }
  for (int y = changed.top; y < changed.top + changed.height; ++y) {
    const uint8_t* in = picture.indices.data() + y * picture.width + changed.left;
    uint8_t* out = pending_.data() + (top + y) * ScreenWidth + left + changed.left;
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
  // A session that ended before its first picture shows black: a GIF needs a frame.
  if (!start_) start_ = now;
  const uint64_t due = (now - *start_ + 5) / 10;
  WritePending(static_cast<int>(std::clamp<uint64_t>(due > written_ ? due - written_ : 0, 1, INT32_MAX)));
  WriteEncoded(true);
  int code = 0;
  if (!gif_->Close(code)) {
    if (gif_->error != 0) {
      WriteFailed();
    } else if (code != 0) {
      Fail(GifErrorString(code));
    } else {
      Fail(std::strerror(gif_->closeError), "");  // a file system that tells of a lost write only then
    }
  }
  return !failed_;
}

void ClipWriter::WritePending(int hundredths) {
  // The file's picture can differ from the pending one only where pictures changed since.
  const ClipArea changed = written_ == 0 ? ClipArea{0, 0, ScreenWidth, ScreenHeight}
                                         : Difference(file_.data(), pending_.data(), ScreenWidth, changed_);
  changed_ = {};
  for (bool first = true; hundredths > 0 && !failed_; hundredths -= LongestFrame, first = false) {
    // The first frame of the clip is whole and opaque; a frame that changes nothing
    // (the rest of a long one) is one pixel.
    const ClipArea area = first && !changed.Empty() ? changed : ClipArea{0, 0, 1, 1};
    const bool transparency = first && written_ > 0;
    const std::size_t size = static_cast<std::size_t>(area.width) * area.height;
    ClipFrame frame;
    frame.hundredths = std::min(hundredths, LongestFrame);
    frame.area = area;
    frame.pixels.resize(size);
    frame.before.resize(transparency ? size : 0);
    for (int y = 0; y < area.height; ++y) {
      const std::size_t at = static_cast<std::size_t>(area.top + y) * ScreenWidth + area.left;
      const auto width = static_cast<std::size_t>(area.width);
      std::memcpy(frame.pixels.data() + y * width, pending_.data() + at, width);
      if (transparency) std::memcpy(frame.before.data() + y * width, file_.data() + at, width);
    }
    encoders_->Add(std::move(frame));
    WriteEncoded(false);
    for (int y = area.top; first && y < area.top + area.height; ++y) {
      std::memcpy(file_.data() + y * ScreenWidth + area.left, pending_.data() + y * ScreenWidth + area.left,
                  static_cast<std::size_t>(area.width));
    }
    written_ += static_cast<uint64_t>(std::min(hundredths, LongestFrame));
  }
}

void ClipWriter::WriteEncoded(bool all) {
  for (ClipFrame frame; !failed_ && encoders_->Take(frame, all || encoders_->Full());) {
    if (frame.error != 0) {
      Fail(GifErrorString(frame.error));
      gif_->Seal();
    } else if (gif_->Write(frame.bytes.data(), frame.bytes.size())) {
      gif_->FrameWritten();
    } else {
      WriteFailed();
      gif_->Seal();
    }
  }
}

void ClipWriter::Fail(const std::string& what, const char* after) {
  if (failed_) return;
  failed_ = true;
  std::cerr << "zwirbel: clip " << EscapeControls(path_) << ": cannot be written (" << what << ")" << after << "\n";
}

void ClipWriter::WriteFailed() {
  if (gif_->error == EINTR) {
    failed_ = true;  // a stop signal cut the write short: its end tells
  } else {
    Fail(std::strerror(gif_->error));
  }
}

ClipArea ClipArea::With(const ClipArea& other) const {
  if (Empty()) return other;
  if (other.Empty()) return *this;
  const int x = std::min(left, other.left), y = std::min(top, other.top);
  return {x, y, std::max(left + width, other.left + other.width) - x,
          std::max(top + height, other.top + other.height) - y};
}
