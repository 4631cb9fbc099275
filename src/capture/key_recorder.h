// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "platform/keyboard.h"
#include "posix/atomic_file.h"

namespace moonform::capture {

// Records a live session as a key script that replays it headless: it sits
// between the show and the front-end's keyboard, passes every call on, and
// notes each key when the show reads it, as the number of frame boundaries
// passed by then.
//
// A headless run offers the script's next key at the first test for a key,
// with the buffer empty, once the wait before it has run out; and a wait is
// counted from the first test after the key before it has been read. So each
// key is written after a `wait` of the frames between that first test (after
// the key before was read) and the first test that found the key waiting.
// Between frame boundaries no key arrives in a live keyboard (the front-end
// hands keys over in its frame wait), so the first test to find it in the
// live run is the first test at or after that frame in the replay, and the
// show reads the same keys at the same frames. Keys typed into a full buffer
// and lost, or still waiting when the run ended, are never read and so not
// written; typematic repeats are written as the keys they typed.
//
// The script begins with `seed N` and is written as the session goes, each
// key's lines written out at once. Like the program's other outputs it is
// written aside (`posix::AtomicFile`) and takes its name when the
// session is over, or when an ending signal ends the run, so a session ended
// by a signal replays up to there; a script that can't be written whole (a
// full disk, a size limit) is removed, never left cut.
// `Finish` ends it with a wait that outlasts the run when the show tested
// for a key after the last one, so the tests that found none at the end find
// none in the replay either.
class KeyRecorder final : public platform::Keyboard {
 public:
  // Starts the script at `path` for a show with `seed` over `keyboard`
  // (not owned). When the file can't be made (or a link, a directory, a
  // special or a read-only file stands under the name), keys still pass and
  // `Finish` says why.
  KeyRecorder(const std::string& path, std::uint32_t seed, platform::Keyboard& keyboard);
  ~KeyRecorder() override;
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;

  // A frame boundary passed; the front-end calls it in its frame wait.
  void FrameBoundary() { ++frames_; }

  bool KeyPressed() override;
  std::uint8_t ReadKey() override;
  // Passed on: the front-end's keyboard shows what to press by it.

  // Writes the last wait and closes the script. Prints one line on standard
  // error if the script could not be written, and returns false then.
  bool Finish();

  std::int64_t frames() const { return frames_; }
  // Whether the script is being written (its file could be made).
  bool writing() const { return writing_; }

 private:
  void Write(const std::string& lines);

  platform::Keyboard& keyboard_;
  std::string path_;
  posix::AtomicFile file_;
  bool writing_ = false;
  std::string failure_;
  std::int64_t frames_ = 0;
  // The frame of the first test after the last key was read (the replay's
  // wait starts there), once there was one.
  bool waiting_since_known_ = false;
  std::int64_t waiting_since_ = 0;
  // The frame of the first test that found the next key waiting.
  bool found_ = false;
  std::int64_t found_at_ = 0;
  // The first half of an extended key was read.
  bool extended_pending_ = false;
};

}  // namespace moonform::capture
