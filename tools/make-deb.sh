#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from the release preset, installed under /usr (the
# program in /usr/games), and prints its path.
#
#   tools/make-deb.sh        writes build/moonform_<version>_<arch>.deb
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
cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr -DMOONFORM_WERROR="${WERROR:-OFF}" >/dev/null
cmake --build --preset release

version=$(build/release/src/frontends/moonform --version)
version=${version#moonform }
arch=$(dpkg --print-architecture)
name=moonform_${version}_${arch}.deb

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
mv "build/release/package/$name" "build/$name"
echo "build/$name"
