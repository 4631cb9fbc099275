// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The board as its tests drive it: the real moonform-board started in a
// folder of its own on a free loopback port, and curl as the client.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"

namespace moonform::testing {

// An answer as curl got it.
struct HttpAnswer {
  int status = 0;       // 0 when curl got none
  std::string headers;  // the raw header block, names in any case
  std::string body;

  // The first header of `name` (any case), or "".
  std::string Header(std::string_view name) const;
  // Every Set-Cookie line's value.
  std::vector<std::string> Cookies() const;
  // Every value of header `name` (any case), in order.
  std::vector<std::string> Headers(std::string_view name) const;
};

// The folder of one test's files, removed with the object.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // A new name in the folder, unique within this process.
  std::filesystem::path Fresh(std::string_view stem);

 private:
  std::filesystem::path path_;
  unsigned serial_ = 0;
};

// curl with `args` (beside -s, the output files and the status), at most
// 30 s; its files in `folder`.
HttpAnswer Curl(TestFolder& folder, const std::vector<std::string>& args);

// A board process.
class Board {
 public:
  // `env`: MOONFORM_BOARD_ settings beside data (the folder), listen
  // (127.0.0.1:0) and the show's own form.
  Board(TestFolder& folder, std::vector<std::string> env = {});
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Starts `serve`; true once it says where it listens (within 30 s).
  bool Start();
  // SIGTERM; its exit code.
  std::optional<int> Stop();
  // SIGKILL, waited for.
  void Kill();
  pid_t pid() const { return child_.pid; }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The log of the latest start.
  std::string Log() const;
  // Waits until the log holds `text` (within `timeout`).
  bool LogShows(std::string_view text, std::chrono::milliseconds timeout) const;

  // A command of the program with this board's settings; its exit code, its
  // standard output in `*out`; `input` is its standard input.
  int Command(const std::vector<std::string>& args, const std::string& input = "",
              std::string* out = nullptr);
  // Adds a member with `password`: exit code 0 expected.
  int AddMember(const std::string& name, const std::string& password);

  // Logs `name` in through the login page; the session's cookie ("NAME=VALUE")
  // or "" when refused.
  std::string Login(const std::string& name, const std::string& password);
  // The CSRF token on a page (the first hidden "csrf" field), or "".
  static std::string CsrfOf(const std::string& html);

  // POSTs an application file; `key` its idempotency key.
  HttpAnswer Submit(const std::string& bytes, const std::string& key,
                    const std::vector<std::string>& more = {});

  std::vector<std::string> Env() const;
  TestFolder& folder() { return folder_; }

 private:
  TestFolder& folder_;
  std::vector<std::string> env_;
  Child child_;
  std::filesystem::path log_;
  int port_ = 0;
};

// The Courier application of Night Owl the show writes.
std::string NightOwlFile();

}  // namespace moonform::testing
