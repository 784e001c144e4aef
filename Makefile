# The two commands of README: `make demo` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: all deps deps-windows build test test-asan test-windows demo bench fuzz fuzz-build fuzz-ci clean \
  package package-windows test-package test-package-windows

all: build

deps:
	@DAYSTATS_WINDOWS=0 tools/ensure-deps.sh

# mingw-w64 and wine as well, only for the Windows build.
deps-windows:
	@tools/ensure-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build test-asan fuzz-ci test-windows test-package test-package-windows
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDAYSTATS_SANITIZE=ON -DDAYSTATS_BENCH=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDAYSTATS_FUZZ=ON -DDAYSTATS_TESTS=OFF -DDAYSTATS_BENCH=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS on a copy of its seed corpus; a finding fails.
fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) tools/fuzz.sh $(FUZZ_BUILD)

# The short run of every target that `make test` does.
fuzz-ci: fuzz-build
	FUZZ_SECONDS=20 tools/fuzz.sh $(FUZZ_BUILD)

# The Windows console build, cross-compiled, its tests run under wine.
test-windows: deps-windows build
	tools/test-windows.sh

# The Debian package, in build-package/.
package: deps
	JOBS=$(JOBS) packaging/deb.sh

# lintian, then installed with dpkg -i, checked, removed with dpkg -r (as root).
test-package: package build
	JOBS=$(JOBS) NATIVE_BUILD=$(BUILD) packaging/test-deb.sh

# The Windows zip, in build-windows-package/.
package-windows: deps-windows build
	JOBS=$(JOBS) NATIVE_BUILD=$(BUILD) packaging/windows-zip.sh

# The zip unpacked afresh, the wine scenarios run on what it holds.
test-package-windows: package-windows
	JOBS=$(JOBS) NATIVE_BUILD=$(BUILD) packaging/test-windows-zip.sh

demo: build
	$(BUILD)/mkdemo demo
	cd demo && ../$(BUILD)/daystats BOARD

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) build-windows build-package build-windows-package demo
