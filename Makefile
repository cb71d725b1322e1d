# `make run` builds and starts the Linux program; `make test` builds both programs and runs every
# test; `make bench` measures the Linux program's click timing (BENCH_ARGS=--soak adds the long
# soak). All install what they need first.
.PHONY: run test deps linux win32 test-linux test-win32 bench

run: deps linux
	./build/linux/quenvar

test: test-linux test-win32

deps:
	./scripts/install-deps

linux: deps
	cmake --preset linux
	cmake --build --preset linux

win32: deps
	cmake --preset win32
	cmake --build --preset win32

test-linux: linux
	ctest --preset linux

test-win32: win32
	ctest --preset win32

bench: linux
	/usr/bin/python3 bench/clickbench.py $(BENCH_ARGS)
