// SPDX-License-Identifier: GPL-2.0-or-later
// The HTTP module (`moonform-http.so`, the only part that links libcurl) is
// loaded by a run that sends and by no other: what a run loaded is read from
// the dynamic loader's own report (LD_DEBUG=files).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scripted_board.h"
#include "support/files.h"
#include "support/process.h"
#include "support/run_program.h"

namespace moonform::delivery {
namespace {

namespace fs = std::filesystem;

const std::string kCourierScript =
    "key Down\nkey Enter\ntype Night Owl\nkey Enter\ntype none\nkey Enter\n"
    "type ALPHA, BETA, GAMMA\nkey Enter\ntype two sysops\nkey Enter\ntype yes\nkey Enter\n"
    "type no\nkey Enter\ntype fun\nkey Enter\ntype 200\nkey Enter\n";

TEST(HttpModule, IsLoadedOnlyWhenSomethingIsSent) {
  testing::TempDir dir("http-module");
  const std::string keys = dir.Write("courier.keys", kCourierScript);
  testing::ScriptedBoard board({{201, {}, "{\"id\":1}"}});
  const fs::path state = dir.path() / "state";
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool loads;
  } cases[] = {
      {"a show without a board", {"--headless", "--keys", keys}, false},
      {"an empty outbox sent", {"--send-outbox"}, false},
      {"a show that sends", {"--headless", "--keys", keys, "--submit", board.Url()}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path run = dir.path() / c.name;
    fs::create_directories(run);
    std::vector<std::string> argv = {MOONFORM_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testing::Child child = testing::Child::Start(
        argv,
        testing::Environment({"XDG_STATE_HOME=" + state.string(), "LD_DEBUG=files",
                              "LD_DEBUG_OUTPUT=" + (run / "loader").string()}),
        run.string(), (run / "out").string(), (run / "err").string());
    const std::optional<int> code = child.Wait(std::chrono::seconds(60));
    if (!code) child.Stop();
    EXPECT_EQ(code, 0) << testing::ReadFile(run / "err");
    std::string loaded;
    for (const auto& f : fs::directory_iterator(run)) {
      if (f.path().filename().string().rfind("loader.", 0) == 0)
        loaded += testing::ReadFile(f.path());
    }
    // The report is read at all: the program's own libraries are in it.
    EXPECT_NE(loaded.find("libstdc++"), std::string::npos);
    EXPECT_EQ(loaded.find("moonform-http.so") != std::string::npos, c.loads);
    EXPECT_EQ(loaded.find("libcurl") != std::string::npos, c.loads);
  }
  EXPECT_EQ(board.Requests().size(), 1u);
}

}  // namespace
}  // namespace moonform::delivery
