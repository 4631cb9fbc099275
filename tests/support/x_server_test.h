// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The fixture of a test that drives real X clients (the window, a terminal
// emulator) on an X server of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/on_path.h"
#include "support/process.h"
#include "support/run_program.h"

namespace moonform::testing {

// Before each test: skipped when `unavailable` names a reason or one of the
// tools (Xvfb, xdotool and the test's own) is not installed; then a fresh
// folder `dir_` (moonform-KIND-PID-CASE under the temporary directory, with
// an empty `run/` for the program's files) and Xvfb on `Xvfb::kScreen`,
// logging into the folder. After it: the server stopped, and the folder
// removed unless the test failed, so a failure leaves its files to read.
// `Base` is `::testing::Test` or a `TestWithParam`; a fixture that starts a
// client stops it in its own `TearDown` before calling this one's.
template <typename Base = ::testing::Test>
class XServerTest : public Base {
 protected:
  XServerTest(std::vector<std::string> tools, std::string kind, std::string test_case = "",
              std::string unavailable = "")
      : tools_(std::move(tools)),
        kind_(std::move(kind)),
        case_(std::move(test_case)),
        unavailable_(std::move(unavailable)) {}

  void SetUp() override {
    if (!unavailable_.empty()) GTEST_SKIP() << unavailable_;
    std::vector<std::string> tools = {"Xvfb", "xdotool"};
    tools.insert(tools.end(), tools_.begin(), tools_.end());
    for (const std::string& tool : tools) {
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    temp_.emplace(kind_ + (case_.empty() ? "" : "-" + case_));
    dir_ = temp_->path();
    std::filesystem::create_directories(dir_ / "run");
    xvfb_ = std::make_unique<Xvfb>(Xvfb::kScreen, dir_ / "xvfb.log");
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start: " << ReadFile(dir_ / "xvfb.log");
  }

  void TearDown() override {
    xvfb_.reset();
    // A failed test's folder stays for a look: its logs, captures and files.
    if (this->HasFailure() && temp_) {
      temp_->Keep();
      std::cout << "the test's folder stays: " << dir_.string() << "\n";
    }
  }

  // The environment of a client on the server (`Xvfb::Env`).
  std::vector<std::string> XEnv(const std::vector<std::string>& extra = {}) const {
    return xvfb_->Env(extra);
  }

  std::filesystem::path dir_;
  std::unique_ptr<Xvfb> xvfb_;

 private:
  std::optional<TempDir> temp_;
  std::vector<std::string> tools_;
  std::string kind_;
  std::string case_;
  std::string unavailable_;
};

}  // namespace moonform::testing
