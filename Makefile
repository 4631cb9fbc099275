# A thin layer over the CMake presets. `make run` builds and starts the show,
# `make test` builds and runs every test; both install what they need first.
# `make web` builds the show as a web page in build/web/site; `make web-test`
# plays it in a real browser. `make asan` runs every test again under
# AddressSanitizer and UndefinedBehaviorSanitizer; `make fuzz` builds the
# libFuzzer programs with clang and runs them for FUZZ_SECONDS (60 by default).
# `make deb` builds the Debian package build/moonform_<version>_<arch>.deb;
# `make deb-test` checks, installs, plays and removes it (as root).

BIN := build/release/src/frontends/moonform

.PHONY: run demo test build bench asan web web-test deb deb-test fuzz format clean

FUZZ_SECONDS ?= 60

run: build
	$(BIN)

# The headless demonstration: a walk through the menu, pictures in out/demo/.
demo: build
	$(BIN) --headless --keys assets/demo.keys --shots out/demo

build:
	@tools/ensure-deps.sh build
	cmake --preset release >/dev/null
	cmake --build --preset release

# Every test: the native suite (engine, front-ends, a real window under Xvfb,
# a real terminal under tmux), then the web page in a real browser, then the
# Debian package.
test:
	@tools/ensure-deps.sh test
	cmake --preset debug >/dev/null
	cmake --build --preset debug
	ctest --preset debug
	@$(MAKE) --no-print-directory web-test
	@$(MAKE) --no-print-directory deb-test

bench: build
	build/release/bench/moonform_bench

asan:
	@tools/ensure-deps.sh test
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan

web:
	@tools/ensure-deps.sh web
	cmake --preset web >/dev/null
	cmake --build --preset web
	@echo "moonform: the page is in build/web/site; serve it, e.g. python3 -m http.server -d build/web/site"

# Plays the page in Chromium. Skips (and succeeds) where no browser can be
# installed; fails on a failed check.
web-test:
	@tools/web-test.sh || [ $$? -eq 77 ]

# The Debian package, from the release build; prints its path.
deb:
	@tools/make-deb.sh

# Builds the package, lintians, installs, plays and removes it. Skips (and
# succeeds) where packages can't be installed (not root); fails on a failed
# check.
deb-test:
	@tools/deb-test.sh || [ $$? -eq 77 ]

fuzz:
	@tools/ensure-deps.sh fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	tools/fuzz.sh $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf build out
