#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes sure the Debian packages this build needs are installed.
#
#   tools/ensure-deps.sh build|test|bench|web|web-test|deb|deb-test|fuzz|format
#
# As root, missing packages are installed with apt-get. Otherwise the script
# stops with one line naming the exact command to run.
set -euo pipefail

# The program itself.
build_packages=(
  cmake ninja-build g++ pkg-config
  libpng-dev zlib1g-dev libcli11-dev nlohmann-json3-dev libtomlplusplus-dev libicu-dev
  libsdl2-dev libx11-dev libncurses-dev
  libavformat-dev libavcodec-dev libavutil-dev
  libsodium-dev libsqlite3-dev libpq-dev libmicrohttpd-dev libcurl4-gnutls-dev
)
# The test and benchmark frameworks.
test_framework_packages=(libgtest-dev libbenchmark-dev)
bench_packages=(libbenchmark-dev)
# What the tests drive besides the build: a virtual X server and a way to type
# into it and capture it, a terminal multiplexer, two terminals with pixel
# graphics (xterm for sixel, kitty for its own protocol on software OpenGL),
# strace, which injects signals and file-system errors at an exact system
# call, FFmpeg's own tools to probe and decode the recorded videos,
# libsixel's decoder (sixel2png) to read the sixel pictures back, and
# REUSE's tool, which checks that every file names its copyright and licence,
# and PostgreSQL's server, which the board's store tests start on a socket of
# their own (as nobody, through util-linux's setpriv); curl, the board's tests'
# HTTP client, and iproute2's ss, which sees the board's connections;
# systemd's systemd-analyze, which checks the board's unit; python3 and
# openssl for the webhook receiver the notification tests start (its
# signature check Python's own hmac, its untrusted certificate openssl's); and
# OpenSSH's server and client, which the door's test starts on a loopback port
# and calls through.
test_packages=(xvfb xdotool x11-utils imagemagick tmux xterm kitty libgl1-mesa-dri strace ffmpeg
  libsixel-bin reuse postgresql util-linux curl iproute2 systemd python3 openssl openssh-server
  openssh-client)
# The web page: Emscripten builds it (Node.js comes with it); its test drives
# Debian's Chromium (npm's playwright-core), Firefox ESR (puppeteer-core over
# WebDriver BiDi) and WebKitGTK's MiniBrowser through its WebDriver
# (selenium-webdriver), which needs an X display: Xvfb; FFmpeg's ffprobe
# decodes the page's recording.
web_packages=(emscripten)
web_test_packages=(emscripten chromium firefox-esr webkit2gtk-driver xvfb ffmpeg)
# The Debian package: CPack's DEB generator calls dpkg-shlibdeps (dpkg-dev) and
# file(1) to find the program's library dependencies.
deb_packages=(dpkg-dev file)
# Its test checks the package and what it installs with the tools Debian
# checks packages with: lintian, the desktop-entry and AppStream validators,
# and man (man-db) for the manual page's warnings; the menu entry's command is
# started on a virtual X server and typed into.
deb_test_packages=(lintian desktop-file-utils appstream man-db xvfb xdotool)
# The fuzzers: clang and its sanitizer and libFuzzer runtimes.
fuzz_packages=(clang libclang-rt-14-dev)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test)
    wanted=("${build_packages[@]}" "${test_framework_packages[@]}" "${bench_packages[@]}"
      "${test_packages[@]}")
    ;;
  bench) wanted=("${build_packages[@]}" "${bench_packages[@]}") ;;
  format) wanted=(clang-format) ;;
  web) wanted=("${web_packages[@]}") ;;
  web-test)
    wanted=("${web_test_packages[@]}")
    # Some Node.js builds bring npm along; Debian's packages it apart.
    command -v npm >/dev/null || wanted+=(npm)
    ;;
  deb) wanted=("${build_packages[@]}" "${deb_packages[@]}") ;;
  deb-test) wanted=("${build_packages[@]}" "${deb_packages[@]}" "${deb_test_packages[@]}") ;;
  fuzz) wanted=("${build_packages[@]}" "${fuzz_packages[@]}") ;;
  *) echo "usage: $0 build|test|bench|web|web-test|deb|deb-test|fuzz|format" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "moonform: missing packages; install them with: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
