#include "session/script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <sstream>
#include <vector>

#include "platform/pc_keys.h"
#include "platform/stop_signals.h"
#include "platform/utf8.h"

namespace {

// What a key press delivers: the key's scan code and the character it types, 0 for keys that type
// none, such as the arrows and function keys.
struct KeyCode {
  uint8_t scanCode, character;
};

struct NamedKey {
  const char* name;
  int usage;  // the key's USB HID usage, by which platform/pc_keys gives its codes
};

// The keys with names of their own (besides F1 to F10 and Ctrl-A to Ctrl-Z).
constexpr NamedKey KeyNames[] = {
    {"Space", HidUsage::Space}, {"Enter", HidUsage::Enter}, {"Esc", HidUsage::Escape},
    {"Backspace", HidUsage::Backspace}, {"Tab", HidUsage::Tab}, {"Up", HidUsage::Up},
    {"Down", HidUsage::Down}, {"Left", HidUsage::Left}, {"Right", HidUsage::Right},
    {"Home", HidUsage::Home}, {"End", HidUsage::End}, {"PgUp", HidUsage::PageUp},
    {"PgDn", HidUsage::PageDown}, {"Ins", HidUsage::Insert}, {"Del", HidUsage::Delete},
    {"F11", HidUsage::F11}, {"F12", HidUsage::F12}};

// The codes of a named key: Space is the one that types a character.
KeyCode CodesOf(const NamedKey& key) {
  if (const std::optional<PcKey> pcKey = NonTextKey(key.usage)) return {pcKey->scanCode, pcKey->character};
  return {TextKeyScanCode(key.usage), ' '};
}

constexpr const char* ButtonNames[] = {"left", "right", "both", "middle"};  // masks 1 to 4

std::optional<KeyCode> KeyOfName(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const NamedKey& key : KeyNames) {
    if (strcasecmp(key.name, lower.c_str()) == 0) return CodesOf(key);
  }
  if (lower.size() >= 2 && lower[0] == 'f') {
    int number = 0;
    auto [end, error] = std::from_chars(lower.data() + 1, lower.data() + lower.size(), number);
    if (error == std::errc{} && end == lower.data() + lower.size() && number >= 1 && number <= 10) {
      const PcKey function = *NonTextKey(HidUsage::F1 + number - 1);
      return KeyCode{function.scanCode, function.character};
    }
  }
  if (lower.size() == 6 && lower.starts_with("ctrl-") && std::isalpha(static_cast<unsigned char>(lower[5]))) {
    return KeyCode{TextKeyScanCode(HidUsage::A + (lower[5] - 'a')), static_cast<uint8_t>(lower[5] - 'a' + 1)};
  }
  return std::nullopt;
}

// The mask is the name's position in ButtonNames plus one, and "both" is 3, the left bit 1 and the
// right bit 2 together. Unlike key names, button names must match in case.
std::optional<uint16_t> ButtonMask(const std::string& name, bool bothAllowed) {
  for (uint16_t mask = 1; mask <= 4; ++mask) {
    if (name == ButtonNames[mask - 1] && (mask != 3 || bothAllowed)) return mask;
  }
  return std::nullopt;
}

// Accepts a text only if all of it is one number that fits an int: "12px", "+5", an empty text and
// an overflowing value give nothing, while "-5" is a number.
std::optional<int> Integer(const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The text up to its comment: a "#" at its start or after a blank begins one.
std::string WithoutComment(const std::string& text) {
  // A "#" inside a word does not count, so "shot#1.png # title" keeps "shot#1.png" and the blank
  // after it.
  for (std::size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + 1)) {
    if (at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t') return text.substr(0, at);
  }
  return text;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The name `key` takes for a key line: a named key's name, else its character; none
// if neither gives it.
std::optional<std::string> KeyName(const ScriptLine& line) {
  for (const NamedKey& key : KeyNames) {
    const KeyCode code = CodesOf(key);
    if (code.scanCode == line.scanCode && code.character == line.character) return key.name;
  }
  for (int number = 1; number <= 10; ++number) {
    const PcKey function = *NonTextKey(HidUsage::F1 + number - 1);
    if (line.scanCode == function.scanCode && line.character == function.character) {
      // Appended, not "F" + ..., which GCC 12 warns of wrongly (-Wrestrict).
      return std::string("F").append(std::to_string(number));
    }
  }
  if (line.character >= 1 && line.character <= 26) {
    return std::string("Ctrl-") + static_cast<char>('A' + line.character - 1);
  }
  if (!line.text.empty()) return line.text;
  // A space without its key's code (an input method's) is typed as the Space key types it.
  if (line.character == ' ') return "Space";
  return std::nullopt;
}

// A script from someone else writes only below the folder it is played in: no
// absolute path, no ".." that climbs out.
bool StaysInCurrentFolder(const std::string& name) {
  // Judged from the name alone, part by part: "a/../b.png" is refused although it would end up
  // inside, while "a..b.png" passes because no whole part is "..".
  const std::filesystem::path path(name);
  if (path.has_root_path()) return false;
  return std::none_of(path.begin(), path.end(), [](const auto& part) { return part == ".."; });
}

// A name's last part is a file's: not a folder's ("shots/", "shots/.").
bool NamesAFile(const std::string& name) {
  const std::filesystem::path last = std::filesystem::path(name).filename();
  return !last.empty() && last != ".";
}

// Why the folders a screenshot goes to cannot take it: one of those there is a
// symbolic link, or the last of them takes no new files. Empty when they can, or
// when only writing tells (a file where a folder should be, a full disk).
std::string FolderRefusal(const std::string& file) {
  std::filesystem::path nearest = ".", walked;
  for (const std::filesystem::path& part : std::filesystem::path(file).parent_path()) {
    walked /= part;
    struct stat status {};
    if (::lstat(walked.c_str(), &status) != 0) break;
    if (S_ISLNK(status.st_mode)) return LinkRefusal(walked.string());
    nearest = walked;
  }
  std::error_code error;
  if (!std::filesystem::is_directory(nearest, error) || ::access(nearest.c_str(), W_OK) == 0) return "";
  return std::string("its folder cannot be written (") + std::strerror(errno) + ")";
}

// Parses one command line into `line`; gives the reason when it is not one.
std::string ParseLine(const std::string& text, ScriptLine& line, uint64_t& due) {
  std::size_t start = text.find_first_not_of(" \t");
  std::size_t blank = text.find_first_of(" \t", start);
  std::string command = text.substr(start, blank - start);
  std::string rest = blank == std::string::npos ? "" : text.substr(blank + 1);
  std::vector<std::string> args = Words(WithoutComment(rest));
  using Kind = ScriptLine::Kind;

  if (command == "type") {
    line.kind = Kind::Type;
    line.text = rest;
    return "";
  }
  if (command == "key") {
    // The key's own word may be "#": only what follows it can be a comment.
    const std::vector<std::string> all = Words(rest);
    if (all.empty()) return "key needs a key name";
    if (all.size() > 1 && all[1][0] != '#') return "key takes one key name";
    const std::string& name = all[0];
    line.kind = Kind::Key;
    if (name == "Ctrl-Break" || name == "ctrl-break") {
      line.ctrlBreak = true;
      return "";
    }
    if (auto named = KeyOfName(name); named && name.size() > 1) {
      line.scanCode = named->scanCode;
      line.character = named->character;
      return "";
    }
    const std::u32string codePoints = DecodeUtf8(name);
    if (codePoints.size() == 1 && codePoints[0] >= 32) {
      line.text = name;
      return "";
    }
    return "unknown key '" + name + "'";
  }
  if (command == "wait") {
    std::optional<int> ms = args.size() == 1 ? Integer(args[0]) : std::nullopt;
    if (!ms || *ms < 0) return "wait needs a number of milliseconds";
    due += static_cast<uint64_t>(*ms);
    return "wait";
  }
  if (command == "move" || command == "click") {
    bool click = command == "click";
    if (args.size() < 2 || args.size() > (click ? 3u : 2u)) {
      return command + (click ? " needs X Y [BUTTON]" : " needs X Y");
    }
    std::optional<int> x = Integer(args[0]), y = Integer(args[1]);
    if (!x || !y) return command + " needs whole numbers for X and Y";
    line.kind = click ? Kind::Click : Kind::Move;
    line.x = *x;
    line.y = *y;
    if (click) {
      std::optional<uint16_t> mask = ButtonMask(args.size() == 3 ? args[2] : "left", true);
      if (!mask) return "unknown button '" + args[2] + "'";
      line.buttons = *mask;
    }
    return "";
  }
  if (command == "press" || command == "release") {
    std::optional<uint16_t> mask = args.size() == 1 ? ButtonMask(args[0], false) : std::nullopt;
    if (!mask) return command + " needs a button: left, right or middle";
    line.kind = command == "press" ? Kind::Press : Kind::Release;
    line.buttons = *mask;
    return "";
  }
  if (command == "screenshot") {
    std::string file = WithoutComment(rest);
    file.erase(0, file.find_first_not_of(" \t"));
    file.erase(file.find_last_not_of(" \t") + 1);
    if (file.empty()) return "screenshot needs a file name";
    if (!StaysInCurrentFolder(file)) {
      return "screenshot '" + file + "': the name must be a relative path inside the current folder";
    }
    if (!NamesAFile(file)) return "screenshot '" + file + "': the name must end in a file's name";
    // A recording's line end is "\n", and a "\r" before it is read as part of a "\r\n".
    if (file.ends_with('\r')) return "screenshot '" + file + "': the name ends in a carriage return";
    line.kind = Kind::Screenshot;
    line.text = file;
    return "";
  }
  if (command == "close") {
    if (!args.empty()) return "close takes nothing";
    line.kind = Kind::Close;
    return "";
  }
  return "unknown command '" + command + "'";
}

// End also stands for a stop signal, so an interrupted script ends without an error. After Failed,
// errno still holds the reason, which ReadNext puts in its message.
enum class LineRead { Line, End, TooLong, NulByte, Failed };

// Reads one line, without its line end, into `line`; never holds more than the
// longest line allowed.
LineRead ReadLine(std::FILE* file, std::string& line) {
  line.clear();
  if (StopSignal() != 0) return LineRead::End;  // caught before the read could be cut short
  for (;;) {
    const int byte = getc_unlocked(file);
    if (byte == EOF) {
      // A stop signal cuts a blocking read short: the script has no more lines, and
      // the machine ends the run for the signal.
      if (std::ferror(file) && errno == EINTR && StopSignal() != 0) return LineRead::End;
      if (std::ferror(file)) return LineRead::Failed;
      if (line.empty()) return LineRead::End;
      break;
    }
    if (byte == '\n') break;
    if (byte == 0) return LineRead::NulByte;
    // The buffer may grow one byte past the limit, because that byte may be the '\r' of a line of
    // exactly the longest length. The check after the loop, once the '\r' is gone, decides.
    if (line.size() > Script::MaxLineBytes) return LineRead::TooLong;  // room for a '\r'
    line.push_back(static_cast<char>(byte));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line.size() > Script::MaxLineBytes ? LineRead::TooLong : LineRead::Line;
}

}  // namespace

Script::Script(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

// The stream is closed here, before the members go, so the text that a stream from Parse reads is
// still there. Standard input belongs to the process and stays open.
Script::~Script() {
  if (file_ && file_ != stdin) std::fclose(file_);
}

// An empty result means the command has no script form, as for a skipped key or one KeyName cannot
// name; the recorder then writes no line for it.
std::string ScriptLineText(const ScriptLine& line) {
  using Kind = ScriptLine::Kind;
  std::string at = " ";  // appended, as in KeyName
  at.append(std::to_string(line.x)).append(" ").append(std::to_string(line.y));
  const char* button = line.buttons >= 1 && line.buttons <= 4 ? ButtonNames[line.buttons - 1] : "";
  switch (line.kind) {
    case Kind::Key:
      if (line.ctrlBreak) return "key Ctrl-Break";
      if (auto name = line.skipped ? std::nullopt : KeyName(line)) {
        return "key " + *name;
      }
      return "";
    case Kind::Type: return "type " + line.text;
    case Kind::Move: return "move" + at;
    case Kind::Press: return std::string("press ") + button;
    case Kind::Release: return std::string("release ") + button;
    case Kind::Click: return "click" + at + " " + button;
    case Kind::Screenshot: return "screenshot " + line.text;
    case Kind::Close: return "close";
  }
  return "";
}

std::unique_ptr<Script> Script::Parse(const std::string& text, const std::string& name,
                                      std::string& error) {
  std::unique_ptr<Script> script(new Script(nullptr, name));
  // The stream reads this buffer in place without copying it, so the script keeps its own copy,
  // and text_ must not change while file_ is open.
  script->text_ = text;
  script->file_ = fmemopen(script->text_.data(), script->text_.size(), "r");
  if (!script->file_) {
    error = EscapeControls(name + ": cannot be read (" + std::strerror(errno) + ")");
    return nullptr;
  }
  return script->Start(true, error) ? std::move(script) : nullptr;
}

std::unique_ptr<Script> Script::Load(const std::string& path, std::string& error,
                                     RunOutputs outputs, bool checkedBefore) {
  if (path == "-") {
    std::unique_ptr<Script> script(new Script(stdin, "standard input"));
    script->outputs_ = std::move(outputs);
    return script->Start(false, error) ? std::move(script) : nullptr;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  struct stat status {};
  if (file && ::fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(file);
    file = nullptr;
    errno = EISDIR;  // a folder opens for reading, but holds no lines
  }
  if (!file) {
    error = EscapeControls(path + ": cannot be read (" + std::strerror(errno) + ")");
    return nullptr;
  }
  std::unique_ptr<Script> script(new Script(file, path));
  script->outputs_ = std::move(outputs);
  return script->Start(S_ISREG(status.st_mode) && !checkedBefore, error) ? std::move(script) : nullptr;
}

bool Script::Start(bool checkFirst, std::string& error) {
  if (checkFirst) {
    // One streaming pass over the whole script, then back to its start.
    do {
      if (!ReadNext(error)) return false;
      if (current_ && current_->kind == ScriptLine::Kind::Screenshot) {
        if (const std::string why = FolderRefusal(current_->text); !why.empty()) {
          error = EscapeControls(name_ + ":" + std::to_string(current_->lineNumber) + ": screenshot '" +
                                 current_->text + "': " + why);
          return false;
        }
      }
    } while (current_);
    std::rewind(file_);
    lineNumber_ = 0;
    due_ = 0;
  }
  return ReadNext(error);
}

bool Script::ReadNext(std::string& error) {
  current_.reset();
  for (;;) {
    const LineRead read = ReadLine(file_, buffer_);
    if (read == LineRead::End) return true;
    ++lineNumber_;
    std::string reason;
    if (read == LineRead::Failed) {
      reason = std::string("cannot be read (") + std::strerror(errno) + ")";
    } else if (read == LineRead::NulByte) {
      reason = "the line holds a NUL byte";
    } else if (read == LineRead::TooLong) {
      reason = "the line is longer than 64 KiB";
    } else if (!IsValidUtf8(buffer_)) {
      reason = "the line is not valid UTF-8";
    } else {
      // A byte-order mark may open the script.
      if (lineNumber_ == 1 && buffer_.starts_with("\xEF\xBB\xBF")) buffer_.erase(0, 3);
      const std::size_t start = buffer_.find_first_not_of(" \t");
      if (start == std::string::npos || buffer_[start] == '#') continue;
      ScriptLine line{};
      line.lineNumber = lineNumber_;
      reason = ParseLine(buffer_, line, due_);
      if (reason == "wait") continue;
      if (reason.empty() && line.kind == ScriptLine::Kind::Screenshot) {
        if (const std::string output = outputs_.Overwritten(line.text); !output.empty()) {
          reason = "screenshot '" + line.text + "': it would overwrite " + output;
        }
      }
      if (reason.empty()) {
        line.due = due_;
        current_ = std::move(line);
        return true;
      }
    }
    error = EscapeControls(name_ + ":" + std::to_string(lineNumber_) + ": " + reason);
    return false;
  }
}
