// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/web_page.h"

#include <emscripten.h>

#include "web/rgba_picture.h"

// The script side of each call lives in the page's script as the global
// `MoonformPage` (moonform_page.js); these bodies only move arguments across.

// clang-format off
EM_JS(int, moonform_next_key, (char* key, char* code, int size), {
  const e = MoonformPage.takeKey();
  if (!e) return -1;
  stringToUTF8(e.key, key, size);
  stringToUTF8(e.code, code, size);
  return e.flags;
});

// In `HEAPU8` a C++ pointer is a byte index, so the picture runs from `rgba` to `rgba + bytes`.
// `subarray` makes a view of the program's memory, not a copy: the script must be done with it
// when the call returns, because the next frame may overwrite the same bytes.
EM_JS(void, moonform_put_picture, (const std::uint8_t* rgba, int bytes), {
  MoonformPage.putPicture(HEAPU8.subarray(rgba, rgba + bytes));
});

EM_JS(void, moonform_show_picture, (), { MoonformPage.showPicture(); });
EM_JS(void, moonform_show_text, (), { MoonformPage.showText(); });

// `slice` copies the colours, one byte a column, so the script may keep its array while the caller
// refills the same buffer for the next row.
EM_JS(void, moonform_set_text_row, (int y, const char* utf8, const std::uint8_t* colours,
                                    int columns), {
  MoonformPage.setTextRow(y, UTF8ToString(utf8), HEAPU8.slice(colours, colours + columns));
});

EM_JS(void, moonform_set_text_cursor, (int x, int y, int shape), {
  MoonformPage.setTextCursor(x, y, shape);
});

// Both pictures share one size at four bytes a pixel: 640 x 400 makes 1,024,000 bytes each, passed
// as views without a copy.
EM_JS(void, moonform_put_text_pictures, (const std::uint8_t* shown, const std::uint8_t* hidden,
                                         int width, int height), {
  const bytes = width * height * 4;
  MoonformPage.putTextPictures(HEAPU8.subarray(shown, shown + bytes),
                               HEAPU8.subarray(hidden, hidden + bytes), width, height);
});

// The bytes are copied out with `slice`, so the script's array stays whole after the caller frees
// or reuses its buffer.
EM_JS(void, moonform_download, (const char* name, const std::uint8_t* bytes, int size), {
  MoonformPage.download(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});

EM_JS(void, moonform_send_to, (const char* url), { MoonformPage.sendTo(UTF8ToString(url)); });
// A double holds each whole number up to 4294967295 as well as the negative answers -1 and -2,
// which no 32-bit integer type could do together.
EM_JS(double, moonform_seed, (), { return MoonformPage.seed(); });
EM_JS(double, moonform_time_of_day, (), { return MoonformPage.timeOfDay(); });
EM_JS(void, moonform_set_status, (const char* utf8), {
  MoonformPage.setStatus(UTF8ToString(utf8));
});
EM_JS(void, moonform_set_key_use, (int use), { MoonformPage.setKeyUse(use); });
EM_JS(void, moonform_say, (const char* utf8), { MoonformPage.say(UTF8ToString(utf8)); });
EM_JS(void, moonform_set_answer, (const char* utf8), {
  MoonformPage.setAnswer(UTF8ToString(utf8));
});
EM_JS(void, moonform_ended, (), { MoonformPage.ended(); });
// `EM_ASYNC_JS` suspends the C++ stack until the script's promise settles, so the caller simply
// appears to block here while the browser goes on running.
EM_ASYNC_JS(void, moonform_await_play_again, (), { await MoonformPage.playAgain(); });
EM_ASYNC_JS(int, moonform_board_form_size, (), { return await MoonformPage.boardForm(); });
// This has to be a view: the script fills C++ memory through it, and a `slice` would leave the
// caller's buffer unchanged.
EM_JS(void, moonform_board_form_copy, (std::uint8_t* to, int size), {
  MoonformPage.copyBoardForm(HEAPU8.subarray(to, to + size));
});
// clang-format on

namespace moonform::web::page {

// `kKeyTextSize` bounds both buffers, the ending 0 included; a longer value is cut to fit. On -1
// neither buffer is written, so the caller must test the result before reading them.
int NextKey(char* key, char* code) {
  return moonform_next_key(key, code, kKeyTextSize);
}
void PutPicture(const std::uint8_t* rgba) {
  moonform_put_picture(rgba, static_cast<int>(kRgbaPictureBytes));
}
void ShowPicture() {
  moonform_show_picture();
}
void ShowText() {
  moonform_show_text();
}
void SetTextRow(int y, const char* utf8, const std::uint8_t* colours, int columns) {
  moonform_set_text_row(y, utf8, colours, columns);
}
void SetTextCursor(int x, int y, int shape) {
  moonform_set_text_cursor(x, y, shape);
}
void PutTextPictures(const std::uint8_t* shown, const std::uint8_t* hidden, int width, int height) {
  moonform_put_text_pictures(shown, hidden, width, height);
}
void SendTo(const char* url) {
  moonform_send_to(url);
}
void Download(const char* name, const std::uint8_t* bytes, int size) {
  moonform_download(name, bytes, size);
}
double Seed() {
  return moonform_seed();
}
// The cast drops any fraction. A day has 8,640,000 hundredths, which fits easily.
std::uint32_t TimeOfDay() {
  return static_cast<std::uint32_t>(moonform_time_of_day());
}
void SetStatus(const char* utf8) {
  moonform_set_status(utf8);
}
void SetKeyUse(int use) {
  moonform_set_key_use(use);
}
void Say(const char* utf8) {
  moonform_say(utf8);
}
void SetAnswer(const char* utf8) {
  moonform_set_answer(utf8);
}
void Ended() {
  moonform_ended();
}
void AwaitPlayAgain() {
  moonform_await_play_again();
}

// Works in two steps: the first call waits for the form and gives its size, the second copies it
// into a buffer of that size. A negative size means failure.
std::string BoardForm(bool* failed) {
  const int size = moonform_board_form_size();
  *failed = size < 0;
  // Failure and "no board" both return an empty string; `*failed` is what tells them apart.
  if (size <= 0) return "";
  // The string gets its full length before the copy, since the script writes in place and can't
  // grow it. Building it from a size also keeps NUL bytes inside the form.
  std::string bytes(static_cast<std::size_t>(size), '\0');
  moonform_board_form_copy(reinterpret_cast<std::uint8_t*>(bytes.data()), size);
  return bytes;
}

}  // namespace moonform::web::page
