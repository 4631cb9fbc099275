// SPDX-License-Identifier: GPL-2.0-or-later
#include "show_harness.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "flow/show.h"
#include "formfile/form_file.h"
#include "headless/headless_frontend.h"
#include "pc/cp437.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/text_screen.h"
#include "posix/posix_file_system.h"

namespace moonform::fuzzing {
namespace {

namespace fs = std::filesystem;
using keyscript::KeyScript;
using keyscript::ScriptKey;
using keyscript::ScriptWait;
using platform::KeyStroke;

// The extended keys of bytes F0..F7, as scan codes.
constexpr std::array<std::uint8_t, 8> kExtendedScans = {72, 80, 75, 77, 71, 79, 83, 59};
// FB, FC, FD: Alt-X, Ins, PgDn.
constexpr std::array<std::uint8_t, 3> kMoreScans = {45, 82, 81};

// The file sizes of the roles, by menu line.
constexpr std::array<std::uintmax_t, 5> kRoleSizes = {0, 1228, 1246, 1201, 1272};

// Thrown by the display past the frame limit; only the harness catches it.
struct FrameLimitExceeded {
  // The count at the moment of the throw, for the failure line.
  long frames;
};

// The headless display, with a bound on the frames a run may pass.
class BoundedDisplay final : public headless::HeadlessDisplay {
 public:
  BoundedDisplay(platform::Clock& clock, long limit) : HeadlessDisplay(clock, ""), limit_(limit) {}

 private:
  // Lets the base class do its step first, then throws once `frames()` is above the limit; a count
  // equal to the limit still passes. The exception unwinds out of `Show::Run`, which is how a show
  // that would never end is stopped.
  void FrameStep() override {
    HeadlessDisplay::FrameStep();
    if (frames() > limit_) throw FrameLimitExceeded{frames()};
  }

  long limit_;
};

// A fresh directory for one run's application file, removed with the object.
class RunDirectory {
 public:
  // `mkdtemp` replaces the X's inside the string's own buffer. If it fails, `path_` stays empty,
  // and `RunFuzzedShow` tests for that before it goes on.
  RunDirectory() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "moonform-fuzz-XXXXXX").string();
    if (ec) pattern = "/tmp/moonform-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~RunDirectory() {
    std::error_code ec;
    // The `error_code` overload reports a failed removal in `ec`, so no filesystem error is thrown
    // out of the destructor.
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  // A copy would remove the same directory a second time, perhaps while the other object still
  // uses it.
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool PlainNameChar(std::uint8_t c) {
  return c > 31 && c != ' ' && c != '/' && c != '\\' && c != ':';
}

// What the run left behind, against what its menu choice promises.
std::string CheckOutcome(const Show& show, const std::string& dir, const Form* form) {
  // Leave is the last menu line, so the number of lines is also its choice; the roles are 1 to
  // `leave - 1`.
  const int leave = show.form().MenuLines();
  std::set<std::string> entries;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    entries.insert(entry.path().filename().string());
  }
  if (ec) return "cannot list the run's directory: " + ec.message();

  // Comes first because the choice later indexes `kRoleSizes`.
  if (show.menu_choice() < 1 || show.menu_choice() > leave) {
    return "the menu ended on line " + std::to_string(show.menu_choice());
  }
  if (show.menu_choice() == leave) {
    if (show.app_written()) return "Leave, yet AppWritten is true";
    if (!show.app_name().empty()) return "Leave, yet AppName is set";
    if (!entries.empty()) return "Leave, yet the directory holds " + *entries.begin();
    return "";
  }

  if (!show.app_written()) return "a role ran, yet AppWritten is false";
  if (show.app_name().size() != 8) {
    return "AppName has " + std::to_string(show.app_name().size()) + " characters";
  }
  for (char c : show.app_name()) {
    if (!PlainNameChar(static_cast<std::uint8_t>(c))) {
      return "AppName holds the character " + std::to_string(static_cast<std::uint8_t>(c));
    }
  }
  // `AppName` holds code page 437 bytes while the directory lists UTF-8 names, so it is converted
  // before the comparison: byte 0x81 (ü) becomes the two bytes C3 BC.
  const std::string name = pc::Cp437ToUtf8(show.app_name() + show.form().extension);
  // Asking for exactly one entry also catches a temporary file left beside the finished one.
  if (entries.size() != 1 || *entries.begin() != name) {
    std::string listed;
    for (const auto& e : entries) listed += " '" + e + "'";
    return "expected only '" + name + "' in the directory, found" +
           (listed.empty() ? " nothing" : listed);
  }
  const fs::path file = fs::path(dir) / name;
  // `symlink_status` doesn't follow links, so a symbolic link under the right name fails too.
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return name + " is not a regular file";
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return "cannot read the size of " + name + ": " + ec.message();
  // The size table holds only for the built-in form; a form passed in just has to leave a file
  // that isn't empty.
  if (form) return size > 0 ? "" : name + " is empty";
  if (size != kRoleSizes[show.menu_choice()]) {
    return name + " has " + std::to_string(size) + " bytes; menu line " +
           std::to_string(show.menu_choice()) + " writes " +
           std::to_string(kRoleSizes[show.menu_choice()]);
  }
  return "";
}

}  // namespace

// Walks the bytes once, turning each entry into at most one step. F0 41 F8 45 becomes Up, "A" and
// a wait of 5 frames, since 45h is 69 and 69 mod 64 is 5.
KeyScript KeysFromBytes(std::span<const std::uint8_t> bytes) {
  KeyScript script;
  long waited = 0;
  auto key = [&](std::uint8_t ch, std::uint8_t scan) {
    script.steps.emplace_back(std::in_place_type<ScriptKey>, ScriptKey{KeyStroke{ch, scan}});
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (b <= 0xEF) {
      key(b, 0);
    } else if (b <= 0xF7) {
      // The low bits pick the table entry: F3 gives index 3, scan code 77, the Right key.
      key(0, kExtendedScans[b - 0xF0]);
    } else if (b == 0xF9) {
      key(13, 0);
    } else if (b == 0xFA) {
      key(8, 0);
    } else if (b >= 0xFB && b <= 0xFD) {
      key(0, kMoreScans[b - 0xFB]);
    } else if (i + 1 < bytes.size()) {  // F8, FE and FF take the next byte
      // The increment consumes the operand, so the loop doesn't read it again as an entry of its
      // own.
      const std::uint8_t n = bytes[++i];
      if (b == 0xF8) {
        const long frames = n % 64;
        // A wait that would pass the budget is dropped whole, not shortened, and isn't counted.
        // With 990 frames used, a wait of 20 is dropped, yet a later wait of 10 still fits.
        if (waited + frames <= kWaitBudget) {
          waited += frames;
          script.steps.emplace_back(std::in_place_type<ScriptWait>, ScriptWait{frames});
        }
      } else if (b == 0xFE) {
        key(n, 0);
      } else {
        key(0, n);
      }
    }
  }
  return script;
}

long FrameLimit(const KeyScript& keys) {
  long limit = kExitFrames;
  for (const auto& step : keys.steps) {
    // A stroke with `ch` 0 counts twice, as the zero and then the scan code. "A", Up and a wait of
    // 5 give 160 + 1 + 2 + 5 = 168.
    if (const auto* k = std::get_if<ScriptKey>(&step)) limit += k->key.ch == 0 ? 2 : 1;
    if (const auto* w = std::get_if<ScriptWait>(&step)) limit += w->frames;
  }
  return limit;
}

std::string RunFuzzedShow(std::span<const std::uint8_t> bytes, const Form* form) {
  KeyScript keys = KeysFromBytes(bytes);
  int rounds = kFallbackRounds;
  if (form) {
    for (int line = 1; line < form->MenuLines(); ++line) {
      // Goes over the role lines only, stopping before Leave. The longest questionnaire plus two
      // sets the rounds, but never fewer than the default: 12 questions give 14 rounds, 5 stay at
      // 10.
      rounds = std::max(rounds, static_cast<int>(form->QuestionCount(line)) + 2);
    }
  }
  for (int n = 0; n < rounds; ++n) {
    keys.steps.emplace_back(std::in_place_type<ScriptKey>, ScriptKey{KeyStroke{'x', 0}});
    keys.steps.emplace_back(std::in_place_type<ScriptKey>, ScriptKey{KeyStroke{13, 0}});
  }
  // Has to come after the fallback keys are added, so that they are counted, and before `keys` is
  // moved into the keyboard.
  const long limit = FrameLimit(keys);

  // Declared before the file system and the show, so it is destroyed after them and the directory
  // is removed last.
  RunDirectory dir;
  if (dir.path().empty()) return "cannot make a directory for the run";

  platform::VirtualClock clock;
  BoundedDisplay display(clock, limit);
  headless::HeadlessKeyboard keyboard(std::move(keys), display, [](const std::string&) {});
  platform::TextScreen screen(clock);
  posix::PosixFileSystem files(dir.path());
  // The show holds 5000 stars and the frame buffer: too much for a stack.
  auto show = std::make_unique<Show>(Platform{display, keyboard, screen, clock, files},
                                     ShowOptions{std::nullopt, form ? *form : BuiltinForm()});

  std::string failure;
  try {
    const int code = show->Run();
    if (code != 0) failure = "the show ended with exit code " + std::to_string(code);
  } catch (const platform::ShowHalted& halt) {
    failure = "the show halted with exit code " + std::to_string(halt.exit_code()) + ": " +
              halt.message();
  } catch (const FrameLimitExceeded& e) {
    // `FrameLimitExceeded` doesn't derive from `std::exception`, so the handler below would not
    // catch it.
    failure = "the show passed " + std::to_string(e.frames) + " frames; at most " +
              std::to_string(limit) + " were due";
  } catch (const std::exception& e) {
    failure = std::string("the show threw: ") + e.what();
  }
  // The directory is judged only after a normal end; otherwise the first failure is kept, as a
  // show cut short needn't have left a finished file.
  if (failure.empty()) failure = CheckOutcome(*show, dir.path(), form);
  // Drops one line end, which an exception's message may bring along, to keep the verdict on one
  // line.
  if (!failure.empty() && failure.back() == '\n') failure.pop_back();
  return failure;
}

void AbortOnBrokenPromise(const char* fuzzer, const std::string& failure) {
  if (failure.empty()) return;
  std::fprintf(stderr, "%s: %s\n", fuzzer, failure.c_str());
  std::abort();
}

std::string RunFuzzedFormShow(std::span<const std::uint8_t> bytes) {
  const auto* begin = reinterpret_cast<const char*>(bytes.data());
  const std::string_view all(begin, bytes.size());
  const std::size_t nul = all.find('\0');
  // Without a NUL there is no key part, so the input passes without a show.
  if (nul == std::string_view::npos) return "";
  // Any picture the form names reads as one white pixel.
  const formfile::FormResult read = formfile::ParseForm(
      all.substr(0, nul), [](const std::string&, std::string*) -> std::optional<formfile::Picture> {
        // The path is ignored, so no picture file is opened and the result depends on the input
        // alone.
        return formfile::Picture{1, 1, {255, 255, 255, 255}};
      });
  if (!read.form) return "";
  // With the NUL as the last byte the subspan is empty and the fallback keys alone drive the show.
  // `read` owns the form and outlives the call, so the pointer stays valid.
  return RunFuzzedShow(bytes.subspan(nul + 1), &*read.form);
}

}  // namespace moonform::fuzzing
