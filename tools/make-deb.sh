#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian packages from the release preset, installed under /usr (the
# program in /usr/games), and prints their paths, the show's last.
#
#   tools/make-deb.sh        writes build/moonform_<version>_<arch>.deb and
#                            build/moonform-board_<version>_<arch>.deb (with
#                            the show's web page, built first by make web)
#
# WERROR=ON in the environment turns compiler warnings into errors, as CI
# builds.
#
# The version is the one the built program prints for --version, the
# architecture dpkg's; CPack packs what `cmake --install` installs and
# dpkg-shlibdeps names the libraries it links as the dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/ensure-deps.sh deb
# The board's package serves the show's page: build/web/site.
make web >build/make-web.log 2>&1 || {
  tail -n 20 build/make-web.log >&2
  exit 1
}
cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr -DMOONFORM_WERROR="${WERROR:-OFF}" \
  -DMOONFORM_BOARD_PAGE="$PWD/build/web/site" >/dev/null
cmake --build --preset release

version=$(build/release/src/frontends/moonform --version)
version=${version#moonform }
arch=$(dpkg --print-architecture)
name=moonform_${version}_${arch}.deb
board=moonform-board_${version}_${arch}.deb

rm -rf build/release/package
mkdir -p build/release/package
(cd build/release && cpack -G DEB >package/cpack.log 2>&1) || {
  cat build/release/package/cpack.log >&2
  exit 1
}
[[ -f build/release/package/$name ]] || {
  echo "moonform: CPack did not write $name; it wrote: $(ls build/release/package)" >&2
  exit 1
}
[[ -f build/release/package/$board ]] || {
  echo "moonform: CPack did not write $board; it wrote: $(ls build/release/package)" >&2
  exit 1
}
mv "build/release/package/$board" "build/$board"
mv "build/release/package/$name" "build/$name"
echo "build/$board"
echo "build/$name"
