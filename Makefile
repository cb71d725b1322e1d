# `make run` builds and starts the Linux program; `make test` builds both programs and runs every
# test; `make bench` measures the Linux program's click timing (BENCH_ARGS=--soak adds the long
# soak), `make bench-longtext` how its window answers with long texts in the interval field. All
# install what they need first.
.PHONY: run test deps linux win32 win64 test-linux test-win32 test-win64 bench bench-longtext

run: deps linux
	./build/linux/quenvar

# The 64-bit Windows build exists for its tests: they run under 64-bit wine where the kernel runs
# no 32-bit programs, and the 32-bit ones then report themselves skipped.
test: test-linux test-win32 test-win64

deps:
	./scripts/install-deps

linux: deps
	cmake --preset linux
	cmake --build --preset linux

win32: deps
	cmake --preset win32
	cmake --build --preset win32

win64: deps
	cmake --preset win64
	cmake --build --preset win64

test-linux: linux
	ctest --preset linux

test-win32: win32
	ctest --preset win32

test-win64: win64
	ctest --preset win64

bench: linux
	/usr/bin/python3 bench/clickbench.py $(BENCH_ARGS)

bench-longtext: linux
	/usr/bin/python3 bench/longtext.py $(BENCH_ARGS)
