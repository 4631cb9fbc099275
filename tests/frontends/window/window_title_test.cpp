// SPDX-License-Identifier: GPL-2.0-or-later
// What the window's title says at each step of a run: what to press, where
// the file went, the video being recorded, and a screenshot's note for its
// two seconds.
#include "window/window_title.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace moonform::window {
namespace {

// Drives a title through the calls a run would make and compares its text at a given time. The
// text is built from "moonform" and parts joined by " - ": a key hint or the saved file, then the
// delivery, the request for a key or the recording, where these are set. A note displaces the
// other parts until its time is up. Time is passed in as a plain number, so no clock or window is
// needed.
TEST(WindowTitle, SaysWhatToPressWhereTheFileWentAndWhatIsRecorded) {
  using platform::KeyUse;
  const struct {
    const char* name;
    std::function<void(WindowTitle&)> steps;
    // Matters only to the two note cases; the others pass 0.
    std::int64_t now;
    const char* want;
  } cases[] = {
      {"before the menu", [](WindowTitle&) {}, 0, "moonform"},
      {"the menu", [](WindowTitle& t) { t.SetUse(KeyUse::kMenu); }, 0,
       "moonform - Up/Down to choose, Enter to select"},
      {"an answer", [](WindowTitle& t) { t.SetUse(KeyUse::kAnswer); }, 0,
       "moonform - type your answer, Backspace to correct, Enter when done"},
      {"the logo's fall", [](WindowTitle& t) { t.SetUse(KeyUse::kNone); }, 0, "moonform"},
      {"the closing messages",
       [](WindowTitle& t) {
         t.SetUse(KeyUse::kAnswer);
         // The answer hint set just before must give way to the saved file.
         t.SetTextScreen("/home/ann/Night_Ow.APP");
       },
       0, "moonform - saved /home/ann/Night_Ow.APP"},
      {"the text screen's wait",
       [](WindowTitle& t) {
         t.SetTextScreen("/home/ann/Night_Ow.APP");
         t.SetWaitingForKey();
       },
       0, "moonform - saved /home/ann/Night_Ow.APP - press a key to close"},
      {"sent to the board, at the text screen's wait",
       [](WindowTitle& t) {
         t.SetTextScreen("/home/ann/Night_Ow.APP");
         // The delivery stands between the saved file and the request for a key.
         t.SetDelivery("sent to the board");
         t.SetWaitingForKey();
       },
       0, "moonform - saved /home/ann/Night_Ow.APP - sent to the board - press a key to close"},
      {"kept to send later, during the closing messages",
       [](WindowTitle& t) {
         t.SetTextScreen("/home/ann/Night_Ow.APP");
         t.SetDelivery("kept to send later: /home/ann/.local/state/moonform/outbox/k.entry");
       },
       0,
       "moonform - saved /home/ann/Night_Ow.APP - kept to send later: "
       "/home/ann/.local/state/moonform/outbox/k.entry"},
      {"the wait after Leave",
       [](WindowTitle& t) {
         // An empty path means no file was saved, so the "saved" part is left out altogether.
         t.SetTextScreen("");
         t.SetWaitingForKey();
       },
       0, "moonform - press a key to close"},
      {"a video at the menu",
       [](WindowTitle& t) {
         t.SetUse(KeyUse::kMenu);
         // The recording is added after the key hint and doesn't replace it.
         t.SetRecording("/tmp/moonform-0001.avi");
       },
       0, "moonform - Up/Down to choose, Enter to select - recording /tmp/moonform-0001.avi"},
      {"a video stopped",
       [](WindowTitle& t) {
         t.SetUse(KeyUse::kMenu);
         t.SetRecording("/tmp/moonform-0001.avi");
         // An empty path ends the recording part and leaves the hint as it was.
         t.SetRecording("");
       },
       0, "moonform - Up/Down to choose, Enter to select"},
      {"a screenshot's note",
       [](WindowTitle& t) {
         t.SetUse(KeyUse::kMenu);
         t.SetRecording("/tmp/moonform-0001.avi");
         // While it lasts, the note hides both the hint and the recording.
         t.SetNote("saved /tmp/moonform-0002.png", 2'000);
       },
       1'999, "moonform - saved /tmp/moonform-0002.png"},
      {"the note gone",
       [](WindowTitle& t) {
         t.SetUse(KeyUse::kMenu);
         // The end time is exclusive: at 1999 the note still shows, at 2000 the hint is back
         // without a further call.
         t.SetNote("saved /tmp/moonform-0002.png", 2'000);
       },
       2'000, "moonform - Up/Down to choose, Enter to select"},
  };
  for (const auto& c : cases) {
    // A new title for each case, so that no hint, path or note carries over into the next.
    WindowTitle title;
    c.steps(title);
    EXPECT_EQ(title.Text(c.now), c.want) << c.name;
  }
}

}  // namespace
}  // namespace moonform::window
