# A thin layer over the CMake presets. `make run` builds and starts the show,
# `make test` builds and runs every test; both install what they need first.

BIN := build/release/src/frontends/moonform

.PHONY: run demo test build bench asan format clean

run: build
	$(BIN)

# The headless demonstration: a walk through the menu, pictures in out/demo/.
demo: build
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

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf build out
