// SPDX-License-Identifier: GPL-2.0-or-later
// A run ended from outside by a signal loses nothing: no application file
// and no temporary file is left behind, an earlier file of the same name
// stays as it was, and the exit status says what happened. These run the
// built program headless.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "support/files.h"
#include "support/run_program.h"

namespace moonform {
namespace {

namespace fs = std::filesystem;
using testing::RunningMoonform;
using testing::TempDir;

const std::string kEarlier = "an earlier application\r\n";

using testing::Entries;
const auto& Slurp = testing::ReadFile;

// Courier, three answers in, then a shot to say so and a wait that outlasts
// any test: the process is alive inside the questionnaire.
const char* kStopsInTheQuestionnaire =
    "key Down\nkey Enter\n"
    "type Night Owl\nkey Enter\ntype none\nkey Enter\ntype ALPHA\nkey Enter\n"
    "shot waiting\n"
    "wait 1000000\n";

void NoCoreFiles() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

TEST(SignalTest, ASignalDuringTheQuestionnaireLeavesNoFileAndKeepsAnEarlierOne) {
  const struct {
    int sig;
    bool earlier;  // an earlier Night_Ow.APP stands in the directory
  } cases[] = {
      // Every ending signal's own row is the reliability table's
      // (reliability_test.cpp); here one with and one without an earlier
      // file, at a wait rather than a write.
      {SIGTERM, false},
      {SIGINT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "signal " << c.sig << (c.earlier ? ", earlier file" : ""));
    TempDir dir;
    const std::string keys = dir.Write("stop.keys", kStopsInTheQuestionnaire);
    const fs::path cwd = dir.path() / "cwd";
    fs::create_directory(cwd);
    if (c.earlier) std::ofstream(cwd / "Night_Ow.APP", std::ios::binary) << kEarlier;

    RunningMoonform run({"--headless", "--keys", keys, "--shots", dir / "shots"}, cwd.string(),
                        NoCoreFiles);
    const fs::path shot = dir.path() / "shots" / "waiting.png";
    for (int tries = 0; tries < 3000 && !fs::exists(shot); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(shot)) << "the run never reached the questionnaire's wait";
    ASSERT_EQ(::kill(run.pid(), c.sig), 0);
    const auto r = run.Wait();

    EXPECT_EQ(r.exit_code, 128 + c.sig) << r.err;
    if (c.earlier) {
      EXPECT_EQ(Entries(cwd), std::set<std::string>{"Night_Ow.APP"});
      EXPECT_EQ(Slurp(cwd / "Night_Ow.APP"), kEarlier);
    } else {
      EXPECT_EQ(Entries(cwd), std::set<std::string>{});
    }
  }
}

// A file-size limit during the application file is a full disk, not a kill:
// the reliability table's AFileSizeLimitIsAFullDisk (the whole run) and the
// file system's own test (the line that crosses it) hold that case.

}  // namespace
}  // namespace moonform
