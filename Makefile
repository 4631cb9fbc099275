# A thin layer over the CMake presets. `make run` builds and starts the show,
# `make test` builds and runs every test; both install what they need first.
# `make asan` runs every test again under AddressSanitizer and
# UndefinedBehaviorSanitizer; `make fuzz` builds the libFuzzer programs with
# clang and runs them for FUZZ_SECONDS (60 by default).

BIN := build/release/src/frontends/moonform

.PHONY: run test build bench asan fuzz format clean

FUZZ_SECONDS ?= 60

run: build
	@echo "moonform: no interactive front-end is built yet, so this runs the headless"
	@echo "demonstration script assets/demo.keys; its pictures go to out/demo/."
	$(BIN) --headless --keys assets/demo.keys --shots out/demo

build:
	@tools/ensure-deps.sh build
	cmake --preset release >/dev/null
	cmake --build --preset release

test:
	@tools/ensure-deps.sh test
	cmake --preset debug >/dev/null
	cmake --build --preset debug
	ctest --preset debug

bench: build
	build/release/bench/moonform_bench

asan:
	@tools/ensure-deps.sh test
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan

fuzz:
	@tools/ensure-deps.sh fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	tools/fuzz.sh $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf build out
