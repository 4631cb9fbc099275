# SPDX-License-Identifier: GPL-2.0-or-later
# A thin layer over the CMake presets. `make run` builds and starts the show,
# `make test` builds and runs every test; both install what they need first.
# `make web` builds the show as a web page in build/web/site and as one
# self-contained file, build/web/moonform.html; `make web-test` plays it in
# three real browsers. `make asan` builds and runs the native suite alone
# (under AddressSanitizer and UndefinedBehaviorSanitizer, as `make test`
# does); `make fuzz` builds the libFuzzer programs with clang and runs them
# for FUZZ_SECONDS (60 by default).
# `make deb` builds the Debian package build/moonform_<version>_<arch>.deb;
# `make deb-test` checks, installs, plays and removes it (as root).
# `make glyphs` draws docs/glyphs.png again.
# `make format-check` fails on sources (the C++ and the page's scripts) that
# clang-format would change.
#
# WERROR=ON turns compiler warnings into errors (CI sets it); ARGS are passed
# to the program by `make run`.

BIN := build/release/src/frontends/moonform

.PHONY: run demo test build bench asan web web-test deb deb-test fuzz glyphs format format-check clean

FUZZ_SECONDS ?= 60
# Tests at once: tools/test-jobs.sh says how many (and why).
CTEST_JOBS ?= $(shell tools/test-jobs.sh)
WERROR ?= OFF
ARGS ?=
# What clang-format keeps in shape: the C++ and the page's scripts.
FORMATTED = $$(git ls-files '*.h' '*.cpp' 'src/*.js')

# The show's exit code is its answer, not a failure of make: it is named in one
# line instead of make's "Error N".
run: build
	@$(BIN) $(ARGS); code=$$?; \
	  if [ $$code -ne 0 ]; then echo "moonform ended with exit code $$code (see moonform --help)"; fi

# The headless demonstration: a whole Writer application, played in
# out/demo/, where its pictures, its video and the application file land.
demo: build
	@mkdir -p out/demo
	cd out/demo && $(abspath $(BIN)) --headless --keys $(abspath assets/demo.keys) --shots . \
	  --record demo.mp4

# The program alone: no tests, no benchmarks, none of their packages.
build:
	@tools/ensure-deps.sh build
	cmake --preset release -DMOONFORM_WERROR=$(WERROR) >/dev/null
	cmake --build --preset release --target moonform

# Every test: the native suite (engine, front-ends, a real window under Xvfb,
# a real terminal under tmux) under the sanitizers, then the web page in three
# browsers, then the Debian package; each step's time at the end
# (tools/run-tests.sh says why the native suite runs once).
test:
	@CTEST_JOBS=$(CTEST_JOBS) WERROR=$(WERROR) tools/run-tests.sh

bench:
	@tools/ensure-deps.sh bench
	cmake --preset bench -DMOONFORM_WERROR=$(WERROR) >/dev/null
	cmake --build --preset bench
	@tools/bench-page.sh
	build/bench/bench/moonform_bench
	build/bench/bench/moonform_board_bench

asan:
	@tools/ensure-deps.sh test
	cmake --preset asan -DMOONFORM_WERROR=$(WERROR) >/dev/null
	cmake --build --preset asan
	ctest --preset asan -j$(CTEST_JOBS)

# The native program makes the page's preview picture; FORM=path/form.toml
# builds the page with that form (read by the native tools/form_embed).
web:
	@tools/ensure-deps.sh build
	@tools/ensure-deps.sh web
	cmake --preset release >/dev/null
	cmake --build --preset release --target moonform form_embed
	cmake --preset web -DMOONFORM_PREVIEW_PROGRAM=$(abspath $(BIN)) \
	  -DMOONFORM_FORM=$(if $(FORM),$(abspath $(FORM))) -DMOONFORM_MORE_FORMS= \
	  -DMOONFORM_FORM_EMBED_PROGRAM=$(abspath build/release/src/formfile/form_embed) >/dev/null
	cmake --build --preset web
	@echo "moonform: the page is in build/web/site; serve it, e.g. python3 -m http.server -d build/web/site"
	@echo "moonform: the single page build/web/moonform.html also opens from disk"

# Plays the page in Chromium, Firefox and WebKit (and a page built with the
# example form in Chromium). Skips (and succeeds) where no browser can be
# installed; fails on a failed check.
web-test:
	@WERROR=$(WERROR) tools/web-test.sh || [ $$? -eq 77 ]

# The Debian package, from the release build; prints its path.
deb:
	@WERROR=$(WERROR) tools/make-deb.sh

# Builds the package, lintians, installs, plays and removes it, the test run
# from a private copy of the checkout (as from a clone under /root). Skips (and
# succeeds) where packages can't be installed (not root); fails on a failed
# check.
deb-test:
	@WERROR=$(WERROR) tools/deb-test-private.sh || [ $$? -eq 77 ]

fuzz:
	@tools/ensure-deps.sh fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz --target show_fuzzer key_script_fuzzer form_fuzzer form_show_fuzzer \
	  router_fuzzer application_fuzzer
	tools/fuzz.sh $(FUZZ_SECONDS)

# The documentation's picture of the font's glyphs, docs/glyphs.png, drawn
# again (after a glyph changed; the form file's tests say when).
glyphs:
	@tools/ensure-deps.sh build
	cmake --preset release -DMOONFORM_WERROR=$(WERROR) >/dev/null
	cmake --build --preset release --target glyphs_picture

format:
	clang-format -i $(FORMATTED)

format-check:
	@tools/ensure-deps.sh format
	clang-format --dry-run --Werror $(FORMATTED)

clean:
	rm -rf build out
