// SPDX-License-Identifier: GPL-2.0-or-later
// Recording a run as a video, checked with FFmpeg's own command-line tools:
// ffprobe for what the file says it is, ffmpeg to decode it frame by frame.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/screen_recorder.h"
#include "capture/video_file.h"
#include "finale/closing_screen.h"
#include "gfx/vga.h"
#include "pc/dac.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "scaler/cpu_scaler.h"
#include "scaler/scale_layout.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/image.h"
#include "support/indexed_png.h"
#include "support/on_path.h"
#include "support/process.h"
#include "support/run_program.h"
#include "support/x_server_test.h"
#include "textmode/text_renderer.h"

namespace moonform {
namespace {

using testing::RunMoonform;
using testing::TempDir;

// Down to Leave and out: every stage of the show that has pictures (the
// stars, the logo, the menu, the fade) and the closing screen.
constexpr const char* kLeaveScript =
    "wait 40\n"
    "key Down\nkey Down\nkey Down\nkey Down\n"
    "key Enter\n";

// A Writer application, answered at once.
constexpr const char* kWriterScript =
    "wait 10\nkey Down\nkey Down\nkey Enter\n"
    "type Night Owl\nkey Enter\ntype none\nkey Enter\ntype poems\nkey Enter\n"
    "type no\nkey Enter\ntype no\nkey Enter\ntype yes\nkey Enter\n"
    "type fame\nkey Enter\ntype 2\nkey Enter\n";

// A file-size limit in the child, as a full disk: writes past 300 KiB fail
// (SIGXFSZ is ignored by the program, so they fail with EFBIG).
void LimitFileSize() {
  const rlimit limit{300 * 1024, 300 * 1024};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

#ifndef MOONFORM_HAVE_WINDOW
#define MOONFORM_HAVE_WINDOW 0
#endif

bool HaveFfmpeg() {
  return testing::OnPath("ffmpeg") && testing::OnPath("ffprobe");
}

#define SKIP_WITHOUT_FFMPEG()                                                \
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed"; \
  static_assert(true)

// What a command (no shell) prints on standard output, and with
// `and_errors` its standard error after that.
std::string Output(const std::vector<std::string>& argv, bool and_errors = false) {
  testing::TempDir dir;
  const std::filesystem::path out = dir.path() / "out";
  const std::filesystem::path err = dir.path() / "err";
  testing::Child child = testing::Child::Start(argv, testing::Environment({}), "", out.string(),
                                               and_errors ? err.string() : "");
  if (!child.Wait(std::chrono::seconds(60))) child.Stop();
  std::string text = testing::ReadFile(out);
  if (and_errors) text += testing::ReadFile(err);
  return text;
}

// The video stream's fields as ffprobe reports them, frames counted by
// decoding.
std::map<std::string, std::string> Probe(const std::string& video) {
  std::istringstream lines(
      Output({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
              "stream", "-of", "default=nw=1", video}));
  std::map<std::string, std::string> fields;
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// The frames of a video decoded, read one at a time from ffmpeg: as 24-bit
// RGB, or (`pal8`) as palette indices followed by the frame's 256 palette
// entries in 32-bit words.
class DecodedFrames {
 public:
  DecodedFrames(const std::string& video, const char* pixel_format, std::size_t bytes)
      : bytes_(bytes),
        ffmpeg_(
            {"ffmpeg", "-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", pixel_format, "-"},
            testing::Environment({})) {}
  // The next frame, false at the end.
  bool Next(std::vector<std::uint8_t>* frame) {
    frame->resize(bytes_);
    return ffmpeg_.Read(frame->data(), bytes_);
  }

 private:
  std::size_t bytes_;
  testing::CommandStream ffmpeg_;
};

constexpr std::size_t kPal8Frame = 640 * 400 + 256 * 4;

// A 640 x 400 paletted frame as ffmpeg's pal8 output holds it: `pixels`
// (each repeated `scale` times both ways) and the palette as 0xAARRGGBB
// words.
std::vector<std::uint8_t> Pal8Frame(const std::uint8_t* pixels, int scale,
                                    const std::vector<std::array<std::uint8_t, 3>>& palette) {
  std::vector<std::uint8_t> out(kPal8Frame, 0);
  const int width = 640 / scale;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      out[static_cast<std::size_t>(y * 640 + x)] = pixels[(y / scale) * width + x / scale];
    }
  }
  for (std::size_t i = 0; i < 256; ++i) {
    const auto c = i < palette.size() ? palette[i] : std::array<std::uint8_t, 3>{};
    const std::uint32_t word =
        0xFF000000u | std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
    std::memcpy(&out[640 * 400 + i * 4], &word, 4);
  }
  return out;
}

std::vector<std::array<std::uint8_t, 3>> Colours(const platform::Palette& palette) {
  std::vector<std::array<std::uint8_t, 3>> out;
  for (const platform::Rgb6& c : palette) {
    out.push_back({pc::Expand6To8(c.r), pc::Expand6To8(c.g), pc::Expand6To8(c.b)});
  }
  return out;
}

// The text screen's video frames as the closing screen of a run without an
// application makes them: the screen sampled every frame period of its
// delays, frame k at k x 1796 / 125875 s into text mode showing what stood on
// the screen then (with the cursor in its blink phase of frame k), and the
// final screen as the last frame.
std::vector<std::vector<std::uint8_t>> ExpectedTextFrames() {
  struct Moment {
    std::int64_t ns;
    platform::TextScreen screen;
  };
  class Sampler : public platform::TextScreenObserver {
   public:
    explicit Sampler(platform::VirtualClock& clock) : clock_(clock) {}
    void OnDelay(const platform::TextScreen& screen, int) override {
      moments.push_back({clock_.Now(), screen});
    }
    std::vector<Moment> moments;

   private:
    platform::VirtualClock& clock_;
  };
  platform::VirtualClock clock;
  platform::TextScreen screen(clock);
  Sampler sampler(clock);
  platform::TextScreen::Subscription subscription = screen.Subscribe(sampler);
  testing::TestDisplay display;
  Vga vga(display);
  display.SetMode13h();
  ClosingScreen(vga, screen, false, "", BuiltinForm());
  subscription.Cancel();
  const std::int64_t end_ns = clock.Now();

  const auto colours = Colours(textmode::TextPalette());
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<std::uint8_t> picture(textmode::kPictureBytes);
  for (std::int64_t k = 0;; ++k) {
    // Frame k starts at k periods, in whole nanoseconds rounded up.
    const std::int64_t at = (k * 1796 * 1'000'000'000 + 125874) / 125875;
    const platform::TextScreen* shown = &screen;
    if (at < end_ns) {
      for (const Moment& m : sampler.moments) {
        if (m.ns <= at) shown = &m.screen;
      }
    }
    textmode::RenderTextScreen(*shown, textmode::CursorBlinkOn(k), picture);
    frames.push_back(Pal8Frame(picture.data(), 1, colours));
    if (at >= end_ns) break;
  }
  return frames;
}

// Every frame boundary of the run is one frame of the AVI, equal to the PNG
// of that frame with each pixel doubled (so the fade's palettes are exact),
// and the closing screen follows in the text mode's pictures; the stream
// says the show's exact rate.
TEST(RecordTest, AviHoldsEveryFrameAsTheScreenShowedIt) {
  SKIP_WITHOUT_FFMPEG();
  TempDir dir;
  const std::string keys = dir.Write("leave.keys", kLeaveScript);
  const auto run = RunMoonform({"--headless", "--keys", keys, "--seed", "7", "--frames",
                                dir / "frames", "--record", dir / "run.avi"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::filesystem::path> pngs;
  for (const auto& e : std::filesystem::directory_iterator(dir / "frames")) pngs.push_back(e);
  std::sort(pngs.begin(), pngs.end());
  const auto text_frames = ExpectedTextFrames();

  const std::string video = dir / "run.avi";
  auto probe = Probe(video);
  EXPECT_EQ(probe["codec_name"], "zmbv");
  EXPECT_EQ(probe["pix_fmt"], "pal8");
  EXPECT_EQ(probe["width"], "640");
  EXPECT_EQ(probe["height"], "400");
  // Players show it at 4:3, as the window does: each pixel 5/6 as wide as
  // tall.
  EXPECT_EQ(probe["sample_aspect_ratio"], "5:6");
  EXPECT_EQ(probe["display_aspect_ratio"], "4:3");
  EXPECT_EQ(probe["r_frame_rate"], "125875/1796");
  EXPECT_EQ(probe["avg_frame_rate"], "125875/1796");
  EXPECT_EQ(probe["nb_read_frames"], std::to_string(pngs.size() + text_frames.size()));

  DecodedFrames decoded(video, "pal8", kPal8Frame);
  std::vector<std::uint8_t> frame;
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    ASSERT_TRUE(decoded.Next(&frame)) << "the video ends at graphics frame " << i + 1;
    const testing::Image png = testing::ReadIndexedPng(pngs[i].string());
    ASSERT_TRUE(png.ok) << pngs[i];
    ASSERT_TRUE(frame == Pal8Frame(png.pixels.data(), 2, png.palette))
        << "graphics frame " << i + 1 << " differs from " << pngs[i];
  }
  for (std::size_t i = 0; i < text_frames.size(); ++i) {
    ASSERT_TRUE(decoded.Next(&frame)) << "the video ends at text frame " << i;
    ASSERT_TRUE(frame == text_frames[i]) << "text frame " << i << " differs";
  }
  EXPECT_FALSE(decoded.Next(&frame)) << "frames after the closing screen";
}

// The same run as an MP4 for sharing: H.264 at 1280 x 960 and the show's
// rate; a menu frame decoded is the CPU scaler's picture of that frame within
// what yuv420p and the encoder's quantising cost: on average under 1 level
// of 255 a component (0.09 measured), and 99.9 % of the components within 16
// (99.995 % measured).
TEST(RecordTest, Mp4IsTheScaledPictureInH264) {
  SKIP_WITHOUT_FFMPEG();
  TempDir dir;
  // The script ends in the menu: the halt ends the file as cleanly as the
  // show's end would.
  const std::string keys = dir.Write("menu.keys", "wait 30\n");
  const auto run = RunMoonform({"--headless", "--keys", keys, "--seed", "7", "--frames",
                                dir / "frames", "--record", dir / "run.mp4"});
  ASSERT_EQ(run.exit_code, 65) << run.err;
  const std::string video = dir / "run.mp4";
  auto probe = Probe(video);
  EXPECT_EQ(probe["codec_name"], "h264");
  EXPECT_EQ(probe["pix_fmt"], "yuv420p");
  EXPECT_EQ(probe["width"], "1280");
  EXPECT_EQ(probe["height"], "960");
  EXPECT_EQ(probe["sample_aspect_ratio"], "1:1");
  EXPECT_EQ(probe["display_aspect_ratio"], "4:3");
  EXPECT_EQ(probe["r_frame_rate"], "125875/1796");
  EXPECT_EQ(probe["nb_read_frames"], "30");
  // The index comes before the media data (+faststart).
  const std::string head = testing::ReadFile(video).substr(0, 4096);
  ASSERT_NE(head.find("moov"), std::string::npos);
  EXPECT_LT(head.find("moov"), head.find("mdat") == std::string::npos ? 4096 : head.find("mdat"));

  // The menu, in the last frame.
  const int n = 30;
  char name[32];
  std::snprintf(name, sizeof name, "/%06d.png", n);
  const testing::Image png = testing::ReadIndexedPng(dir / "frames" + name);
  ASSERT_TRUE(png.ok);
  platform::Palette palette{};
  for (std::size_t i = 0; i < png.palette.size(); ++i) {
    palette[i] = {static_cast<std::uint8_t>(png.palette[i][0] >> 2),
                  static_cast<std::uint8_t>(png.palette[i][1] >> 2),
                  static_cast<std::uint8_t>(png.palette[i][2] >> 2)};
  }
  scaler::CpuScaler scale;
  scale.Configure(scaler::ComputeScaleLayout(1280, 960, 4, 3, 320, 200), 1280, 960);
  std::vector<scaler::Argb> want(1280 * 960);
  scale.Present(png.pixels.data(), scaler::ArgbPalette(palette), want.data(), 1280 * 4);

  const std::string got = Output({"ffmpeg", "-v", "error", "-i", video, "-vf",
                                  "select=eq(n\\," + std::to_string(n - 1) + ")", "-frames:v", "1",
                                  "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  ASSERT_EQ(got.size(), 1280u * 960 * 3);
  double total = 0;
  std::size_t far = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const int rgb[3] = {static_cast<int>(want[i] >> 16 & 0xFF),
                        static_cast<int>(want[i] >> 8 & 0xFF), static_cast<int>(want[i] & 0xFF)};
    for (std::size_t c = 0; c < 3; ++c) {
      const int d = std::abs(static_cast<int>(static_cast<unsigned char>(got[i * 3 + c])) - rgb[c]);
      total += d;
      if (d > 16) ++far;
    }
  }
  const double components = static_cast<double>(want.size()) * 3;
  RecordProperty("mean_difference", std::to_string(total / components));
  RecordProperty("share_beyond_16", std::to_string(static_cast<double>(far) / components));
  EXPECT_LT(total / components, 1.0);
  EXPECT_LT(static_cast<double>(far) / components, 0.001);
}

// A machine without FFmpeg's libraries, as the program sees it: the program
// alone in a folder of its own, where its encoders' module isn't (the same
// failed load as a module whose libraries are missing). The show plays as
// ever; `--record` is refused before the show, in one line that names the
// packages, and no file is made.
TEST(RecordTest, WithoutTheEncodersTheShowPlaysAndRecordingIsRefused) {
  TempDir dir;
  const std::string keys = dir.Write("leave.keys", kLeaveScript);
  std::filesystem::create_directory(dir / "alone");
  const std::string program = dir / "alone/moonform";
  std::filesystem::copy_file(MOONFORM_BINARY, program);
  const std::string out = dir / "out.txt", err = dir / "err.txt";
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), program);
    const std::string line = [&] {
      std::string l;
      for (const std::string& a : args) l += "'" + a + "' ";
      return l;
    }();
    return testing::RunCommand({"sh", "-c", line + ">'" + out + "' 2>'" + err + "' </dev/null"},
                               testing::Environment({}), dir / "");
  };
  const auto played = RunMoonform({"--headless", "--keys", keys, "--seed", "7"});
  EXPECT_EQ(run({"--headless", "--keys", keys, "--seed", "7"}), 0);
  EXPECT_EQ(testing::ReadFile(out), played.out);

  EXPECT_EQ(run({"--headless", "--keys", keys, "--record", dir / "run.avi"}), 74);
  const std::string line = testing::ReadFile(err);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_EQ(line.rfind("moonform: --record " + (dir / "run.avi") + ": recording needs FFmpeg's", 0),
            0u)
      << line;
  EXPECT_NE(line.find("apt-get install libavformat"), std::string::npos) << line;
  EXPECT_EQ(testing::ReadFile(out), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "run.avi"));
}

// A name with neither extension stops the program before any show with one
// line naming both; a disk that fills up while the run is recorded costs the
// recording alone: one line, the cut video removed, and the show (its
// closing text), its exit code and its application file are as without a
// recording. (A name that can't be recorded to at all is refused before the
// show: recording_files_test.cpp.)
TEST(RecordTest, AFailedRecordingLeavesTheShowAlone) {
  TempDir dir;
  const std::string keys = dir.Write("leave.keys", kLeaveScript);
  const auto bad = RunMoonform({"--headless", "--keys", keys, "--record", dir / "run.mkv"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find(".avi"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find(".mp4"), std::string::npos) << bad.err;
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
  EXPECT_EQ(bad.out, "");
  SKIP_WITHOUT_FFMPEG();

  // The disk fills up (a file-size limit of 300 KiB) while the run is
  // recorded: the application file is written in full all the same, and an
  // earlier video of the name is left as it was.
  const std::string writer = dir.Write("writer.keys", kWriterScript);
  std::filesystem::create_directory(dir / "plain");
  std::filesystem::create_directory(dir / "full");
  const auto whole = RunMoonform({"--headless", "--keys", writer, "--seed", "3"}, dir / "plain");
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  testing::WriteFile(dir / "full/run.avi", "an earlier video");
  testing::RunningMoonform limited(
      {"--headless", "--keys", writer, "--seed", "3", "--record", dir / "full/run.avi"},
      dir / "full", LimitFileSize);
  const auto full = limited.Wait();
  EXPECT_EQ(full.exit_code, 0);
  EXPECT_EQ(full.out, whole.out);
  EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
  EXPECT_NE(full.err.find("run.avi stopped: cannot write: File too large"), std::string::npos)
      << full.err;
  const std::string app = testing::ReadFile(dir / "plain/Night_Ow.APP");
  EXPECT_FALSE(app.empty());
  EXPECT_EQ(testing::ReadFile(dir / "full/Night_Ow.APP"), app);
  EXPECT_EQ(testing::Entries(dir / "full"), (std::set<std::string>{"Night_Ow.APP", "run.avi"}));
  EXPECT_EQ(testing::ReadFile(dir / "full/run.avi"), "an earlier video");
}

// A live front-end's recorder never makes the show wait: when the encoder
// falls a whole queue behind, the recording stops with one line, takes no
// more frames, and its file still ends properly with every frame queued.
TEST(RecordTest, AFullQueueStopsTheRecordingNotTheShow) {
  SKIP_WITHOUT_FFMPEG();
  TempDir dir;
  const std::string video = dir / "queued.avi";
  capture::ScreenRecorder recorder(video, capture::Encoding::kOwnThread);
  platform::FrameBuffer frame{};
  const platform::Palette& palette = platform::DefaultVgaPalette();
  // Frames handed over far faster than any encoder takes them.
  for (int i = 0; i < 4 * static_cast<int>(capture::ScreenRecorder::kQueueFrames); ++i) {
    frame[static_cast<std::size_t>(i) * 61 % platform::kVisibleBytes] = 40;
    recorder.AddGraphicsFrame(frame, palette);
  }
  EXPECT_FALSE(recorder.recording());
  const std::int64_t handed = recorder.frames();
  EXPECT_LT(handed, 4 * static_cast<std::int64_t>(capture::ScreenRecorder::kQueueFrames));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(recorder.Finish());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "moonform: recording " + video +
                     " stopped: the encoder fell 256 frames behind the show (the machine is too "
                     "busy)\n");
  auto probe = Probe(video);
  EXPECT_EQ(probe["codec_name"], "zmbv");
  EXPECT_EQ(probe["nb_read_frames"], std::to_string(handed));
}

// A signal ends the run at once; the AVI, flushed frame by frame into its
// temporary file, takes its name and plays up to there (without its index,
// which players rebuild).
TEST(RecordTest, ASignalLeavesAPlayableAvi) {
  SKIP_WITHOUT_FFMPEG();
  TempDir dir;
  const std::string keys = dir.Write("long.keys", "wait 1000000\n");
  std::filesystem::create_directory(dir / "videos");
  const std::string video = dir / "videos/cut.avi";
  testing::RunningMoonform run({"--headless", "--keys", keys, "--record", video});
  // The video grows aside, under a hidden name, until the signal.
  auto written = [&] {
    std::uintmax_t bytes = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "videos")) {
      std::error_code ec;
      bytes = std::max(bytes, std::filesystem::file_size(e.path(), ec));
    }
    return bytes;
  };
  for (int tries = 0; tries < 1000 && written() <= 300'000; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(std::filesystem::exists(video));
  ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
  EXPECT_EQ(run.Wait().exit_code, 128 + SIGTERM);
  EXPECT_EQ(testing::Entries(dir / "videos"), std::set<std::string>{"cut.avi"});
  auto probe = Probe(video);
  EXPECT_EQ(probe["codec_name"], "zmbv");
  EXPECT_EQ(probe["r_frame_rate"], "125875/1796");
  EXPECT_GT(std::atoi(probe["nb_read_frames"].c_str()), 10) << probe["nb_read_frames"];
  EXPECT_EQ(Output({"ffmpeg", "-v", "error", "-i", video, "-f", "null", "-"}, true), "");
}

// Both videos decode to the same frames, palettes included. With
// `first_may_end_early` (its recording stopped because the encoder fell
// behind a starved machine, as it says in one line) the first one only needs
// to be the start of the second.
void ExpectSameFrames(const std::string& a, const std::string& b,
                      bool first_may_end_early = false) {
  DecodedFrames first(a, "pal8", kPal8Frame);
  DecodedFrames second(b, "pal8", kPal8Frame);
  std::vector<std::uint8_t> x, y;
  std::size_t n = 0;
  while (true) {
    const bool more_a = first.Next(&x);
    const bool more_b = second.Next(&y);
    if (first_may_end_early && !more_a) break;
    ASSERT_EQ(more_a, more_b) << "one video ends at frame " << n << ", the other goes on";
    if (!more_a) break;
    ASSERT_TRUE(x == y) << "frame " << n << " differs";
    ++n;
  }
  EXPECT_GT(n, 100u);
}

// A real window's run on an X server of the test's own. The window's
// process runs without leak checking under the sanitizers: the X and OpenGL
// libraries SDL loads leak a few bytes that can't be told apart.
class LiveReplayTest : public testing::XServerTest<> {
 protected:
  LiveReplayTest()
      : XServerTest({"ffmpeg", "ffprobe"}, "replay", "",
                    MOONFORM_HAVE_WINDOW ? "" : "this build has no window") {}

  // The window of the show started as `command` in run/, found and focused
  // (its id, "" when it didn't open).
  std::string OpenWindow(const std::vector<std::string>& command, testing::Child& window) {
    std::filesystem::create_directories(dir_ / "run");
    window = testing::Child::Start(command, XEnv(), dir_ / "run", dir_ / "out", dir_ / "err");
    const std::string id =
        testing::FindWindow(testing::kShowWindow, XEnv(), dir_, std::chrono::seconds(15));
    if (!id.empty()) testing::RunCommand({"xdotool", "windowfocus", "--sync", id}, XEnv(), dir_);
    return id;
  }
  std::string TitleOf(const std::string& id) {
    std::string out;
    testing::RunCommand({"xdotool", "getwindowname", id}, XEnv(), dir_, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Whether the title comes to read `want` within the bound.
  bool WaitForTitle(const std::string& id, const std::string& want) {
    for (int tries = 0; tries < 400; ++tries) {
      if (TitleOf(id) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Ctrl held a moment around F12: SDL takes the modifiers from the X
  // server's key map when the window gains the focus, which may be handled
  // after a quick Ctrl+F12 has come and gone.
  void CtrlF12() {
    ASSERT_EQ(testing::RunCommand({"xdotool", "keydown", "ctrl"}, XEnv(), dir_), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(testing::RunCommand({"xdotool", "key", "F12"}, XEnv(), dir_), 0);
    ASSERT_EQ(testing::RunCommand({"xdotool", "keyup", "ctrl"}, XEnv(), dir_), 0);
  }
};

// A session in a real window (its own Xvfb), typed through xdotool at
// uneven times (random pauses between keys, a key held long enough to
// repeat, a whole Writer application), recorded as a key script and a video,
// then replayed headless from the script alone: the same frames, the same
// closing text and the same application file. About 15 s: the live run goes
// at the show's own pace (its intro, the questions, the fade and the typed
// closing screen), which is the point of the test.
TEST_F(LiveReplayTest, AWindowSessionReplaysHeadlessFrameForFrame) {
  std::filesystem::create_directory(dir_ / "live");
  std::filesystem::create_directory(dir_ / "replay");
  // No --seed: the session picks its own, and the script must hold it.
  testing::Child window =
      testing::Child::Start({MOONFORM_BINARY, "--window", "--record-keys", dir_ / "session.keys",
                             "--record", dir_ / "live.avi"},
                            XEnv(), dir_ / "live", dir_ / "live.out", dir_ / "live.err");
  auto xdotool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return testing::RunCommand(args, XEnv(), dir_);
  };
  const std::string id =
      testing::FindWindow(testing::kShowWindow, XEnv(), dir_, std::chrono::seconds(15));
  ASSERT_FALSE(id.empty()) << "no window: " << testing::ReadFile(dir_ / "live.err");
  ASSERT_EQ(xdotool({"windowfocus", "--sync", id}), 0);

  // Random pauses between the keys, from a seed the failure names; set
  // MOONFORM_TEST_SEED to play a failed run's pauses again.
  const char* seed_text = std::getenv("MOONFORM_TEST_SEED");
  const unsigned seed = seed_text ? static_cast<unsigned>(std::strtoul(seed_text, nullptr, 10))
                                  : std::random_device{}();
  SCOPED_TRACE("pause seed " + std::to_string(seed) + " (MOONFORM_TEST_SEED)");
  std::mt19937 random(seed);
  auto pause = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(random() % 90)); };
  auto key = [&](const std::string& name) {
    ASSERT_EQ(xdotool({"key", name}), 0);
    pause();
  };
  key("Down");
  key("Down");
  key("Return");
  const char* answers[] = {"Night Owl", "none", "poems", "no", "no", "yes", "fame", "2"};
  for (int a = 0; a < 8; ++a) {
    for (const char* c = answers[a]; *c; ++c) key(*c == ' ' ? "space" : std::string(1, *c));
    if (a == 2) {
      // Held past the PC's repeat delay: the typematic repeat types more.
      ASSERT_EQ(xdotool({"keydown", "z"}), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(800 + random() % 300));
      ASSERT_EQ(xdotool({"keyup", "z"}), 0);
      pause();
    }
    key("Return");
  }
  // The run ends after the closing screen (a window that waits at its text
  // screen is sent a key).
  std::optional<int> code;
  for (int tries = 0; tries < 60 && !code; ++tries) {
    code = window.Wait(std::chrono::seconds(1));
    if (!code) xdotool({"key", "--window", id, "space"});
  }
  ASSERT_TRUE(code) << "the window run did not end";
  ASSERT_EQ(*code, 0) << testing::ReadFile(dir_ / "live.err");
  const std::string script = testing::ReadFile(dir_ / "session.keys");
  ASSERT_NE(script.find("\nseed "), std::string::npos) << script;
  // The held z typed itself and its repeats.
  std::size_t repeats = 0;
  for (std::size_t at = 0; (at = script.find("\ntype z\n", at)) != std::string::npos; ++at) {
    ++repeats;
  }
  EXPECT_GE(repeats, 3u) << script;

  const auto replay =
      RunMoonform({"--headless", "--keys", dir_ / "session.keys", "--record", dir_ / "replay.avi"},
                  dir_ / "replay");
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(replay.err, "") << "every entry of the script is used, nothing goes wrong";
  EXPECT_EQ(replay.out, testing::ReadFile(dir_ / "live.out"));
  const std::string app = testing::ReadFile(dir_ / "live/Night_Ow.APP");
  EXPECT_FALSE(app.empty());
  EXPECT_EQ(testing::ReadFile(dir_ / "replay/Night_Ow.APP"), app);
  // On a machine too busy for the encoder the live recording stops, says so
  // and leaves a shorter video; the show and its file are unaffected.
  const bool live_stopped =
      testing::ReadFile(dir_ / "live.err").find("frames behind the show") != std::string::npos;
  if (live_stopped) RecordProperty("live_recording", "stopped: the encoder fell behind");
  ExpectSameFrames(dir_ / "live.avi", dir_ / "replay.avi", live_stopped);
}

// Ctrl+F12 in the window starts a numbered video beside the screenshots and
// names it in the title with its full path; Ctrl+F12 again stops it, and the
// title says what to press alone again. At the text screen Ctrl+F12 stops a
// video as anywhere else, and the window stays.
TEST_F(LiveReplayTest, CtrlF12RecordsANumberedVideoFromTheWindow) {
  std::filesystem::create_directory(dir_ / "run");
  // An earlier video keeps its number.
  std::ofstream(dir_ / "run/moonform-0001.avi") << "earlier";
  testing::Child window;
  const std::string id = OpenWindow({MOONFORM_BINARY, "--window", "--seed", "9"}, window);
  ASSERT_FALSE(id.empty()) << "no window: " << testing::ReadFile(dir_ / "err");
  const std::string menu = "moonform - Up/Down to choose, Enter to select";
  const std::string second = dir_ / "run/moonform-0002.avi";
  const std::string third = dir_ / "run/moonform-0003.avi";
  ASSERT_TRUE(WaitForTitle(id, menu)) << TitleOf(id);
  CtrlF12();
  EXPECT_TRUE(WaitForTitle(id, menu + " - recording " + second)) << TitleOf(id);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  CtrlF12();
  EXPECT_TRUE(WaitForTitle(id, menu)) << TitleOf(id);
  // A second video runs on into the text screen, where Ctrl+F12 stops it
  // and the window waits on for its key.
  CtrlF12();
  EXPECT_TRUE(WaitForTitle(id, menu + " - recording " + third)) << TitleOf(id);
  ASSERT_EQ(testing::RunCommand(
                {"xdotool", "key", "--delay", "60", "Down", "Down", "Down", "Down", "Return"},
                XEnv(), dir_),
            0);
  const std::string at_text = "moonform - press a key to close";
  EXPECT_TRUE(WaitForTitle(id, at_text + " - recording " + third)) << TitleOf(id);
  CtrlF12();
  EXPECT_TRUE(WaitForTitle(id, at_text)) << TitleOf(id);
  EXPECT_FALSE(window.Wait(std::chrono::milliseconds(300))) << "Ctrl+F12 ended the run";
  std::optional<int> code;
  for (int tries = 0; tries < 60 && !code; ++tries) {
    testing::RunCommand({"xdotool", "key", "--window", id, "space"}, XEnv(), dir_);
    code = window.Wait(std::chrono::seconds(1));
  }
  ASSERT_TRUE(code) << "the window run did not end";
  EXPECT_EQ(*code, 0) << testing::ReadFile(dir_ / "err");
  EXPECT_EQ(testing::ReadFile(dir_ / "run/moonform-0001.avi"), "earlier");
  for (const std::string& video : {second, third}) {
    SCOPED_TRACE(video);
    auto probe = Probe(video);
    EXPECT_EQ(probe["codec_name"], "zmbv");
    EXPECT_EQ(probe["r_frame_rate"], "125875/1796");
    // About 0.7 s of the show, at 70 frames a second, or more.
    EXPECT_GT(std::atoi(probe["nb_read_frames"].c_str()), 20) << probe["nb_read_frames"];
  }
}

// A video Ctrl+F12 started that fails (here a file-size limit, as a full
// disk) is ended at once: the title stops naming it, its one line is said
// and its file is gone, while the show goes on.
TEST_F(LiveReplayTest, AFailedWindowVideoLeavesTheTitleAtOnce) {
  testing::Child window;
  const std::string id =
      OpenWindow({"prlimit", "--fsize=60000", MOONFORM_BINARY, "--window", "--seed", "9"}, window);
  ASSERT_FALSE(id.empty()) << "no window: " << testing::ReadFile(dir_ / "err");
  const std::string menu = "moonform - Up/Down to choose, Enter to select";
  const std::string video = dir_ / "run/moonform-0001.avi";
  ASSERT_TRUE(WaitForTitle(id, menu)) << TitleOf(id);
  CtrlF12();
  EXPECT_TRUE(WaitForTitle(id, menu + " - recording " + video)) << TitleOf(id);
  // The limit reached, the title names no video any more.
  EXPECT_TRUE(WaitForTitle(id, menu)) << TitleOf(id);
  EXPECT_NE(testing::ReadFile(dir_ / "err").find("moonform-0001.avi stopped: cannot write"),
            std::string::npos)
      << testing::ReadFile(dir_ / "err");
  EXPECT_FALSE(std::filesystem::exists(video));
  EXPECT_FALSE(window.Wait(std::chrono::milliseconds(100))) << "the failure ended the run";
  window.Stop();
}

}  // namespace
}  // namespace moonform
