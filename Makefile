# `make run` builds and starts the Linux program; `make test` builds both programs and both
# packages and runs every test, then the Debian 13 ones in a minimal root it keeps in
# build/debian13, installing and purging the .deb on this machine last; `make package` builds the
# .deb and the Windows zip into build/packages; `make bench` measures the Linux program's click
# timing (BENCH_ARGS=--soak adds the long soak), `make bench-longtext` how its window answers with
# long texts in the interval field. Each installs what it needs first (scripts/install-deps).
.PHONY: run test deps-run deps-package deps-test linux sanitize win32 win64 package test-linux test-win32 \
	test-win64 test-package bench bench-longtext

# The program alone: a first configuration leaves the tests out, so that nothing they need is
# installed; a build folder that has them keeps them.
run: deps-run
	test -f build/linux/CMakeCache.txt || cmake --preset linux -DBUILD_TESTING=OFF
	cmake --build --preset linux --target quenvar
	./build/linux/quenvar

# The 64-bit Windows build exists for its tests: they run under 64-bit wine where the kernel runs
# no 32-bit programs, and the 32-bit ones then report themselves skipped. The package tests come
# last, the one that installs the .deb on this machine at the very end.
test: test-linux test-win32 test-win64
	$(MAKE) --no-print-directory test-package

deps-run deps-package deps-test: deps-%:
	./scripts/install-deps $*

linux: deps-package
	cmake --preset linux -DBUILD_TESTING=ON
	cmake --build --preset linux

# The unit tests again, with everything they link built under the sanitizers.
sanitize: deps-test
	cmake --preset sanitize
	cmake --build --preset sanitize

win32: deps-package
	cmake --preset win32
	cmake --build --preset win32

win64: deps-test
	cmake --preset win64
	cmake --build --preset win64

# The folder holds this run's packages only, so that SHA256SUMS lists exactly them.
package: linux win32
	rm -rf build/packages
	cmake --build --preset win32 --target win32-zip
	cmake --build --preset linux --target package
	cd build/packages && sha256sum -- *.deb *.zip >SHA256SUMS

test-linux: deps-test linux sanitize
	ctest --preset sanitize
	ctest --preset linux

test-win32: deps-test win32
	ctest --preset win32

test-win64: win64
	ctest --preset win64

test-package: deps-test package
	ctest --preset package
	ctest --preset debian13
	ctest --preset package-install

bench: deps-test linux
	/usr/bin/python3 bench/clickbench.py $(BENCH_ARGS)

bench-longtext: deps-test linux
	/usr/bin/python3 bench/longtext.py $(BENCH_ARGS)
