# The two commands of README: `make demo` and `make test`.
BUILD ?= build
RELEASE_BUILD ?= build-release
CLANG_BUILD ?= build-clang
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
# Warnings are errors here and in CI; a plain cmake build leaves them warnings.
WERROR ?= ON
CONFIGURE = cmake -S . -G Ninja -DDAYSTATS_WERROR=$(WERROR)
SUBMAKE = $(MAKE) --no-print-directory

.PHONY: all deps deps-windows build build-release build-clang build-asan build-windows builds \
  test test-native test-release test-clang test-asan test-windows tidy demo fuzz fuzz-build fuzz-ci clean \
  package package-windows test-package test-package-windows

all: build

# The package check runs again only when its list has changed since it last
# passed; `make deps` runs it now.
DEPS_STAMP = .deps/native
DEPS_WINDOWS_STAMP = .deps/windows
$(DEPS_STAMP): tools/ensure-deps.sh
	@DAYSTATS_WINDOWS=0 tools/ensure-deps.sh
	@mkdir -p $(@D) && touch $@
# mingw-w64 and wine as well, only for the Windows build.
$(DEPS_WINDOWS_STAMP): tools/ensure-deps.sh
	@tools/ensure-deps.sh
	@mkdir -p $(@D) && touch $@ $(DEPS_STAMP)
deps:
	@rm -f $(DEPS_STAMP) && $(SUBMAKE) $(DEPS_STAMP)
deps-windows:
	@rm -f $(DEPS_WINDOWS_STAMP) && $(SUBMAKE) $(DEPS_WINDOWS_STAMP)

# The three configurations CI tests: RelWithDebInfo and Release with GCC,
# Release with clang.
build: $(DEPS_STAMP)
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-release: $(DEPS_STAMP)
	CC=gcc CXX=g++ $(CONFIGURE) -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

build-clang: $(DEPS_STAMP)
	CC=clang CXX=clang++ $(CONFIGURE) -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(CLANG_BUILD) -j $(JOBS)

build-asan: $(DEPS_STAMP)
	$(CONFIGURE) -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDAYSTATS_SANITIZE=ON -DDAYSTATS_BENCH=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

build-windows: $(DEPS_WINDOWS_STAMP) build
	WINDOWS_STEP=build tools/test-windows.sh

# Every build, one after the other with all the jobs, and the two packages.
builds:
	$(SUBMAKE) -j1 build build-release build-clang build-asan build-windows package package-windows

# The fuzzers run their 20 seconds and clang-tidy reads the sources while the
# rest compiles; the tests, timed by the clock, run afterwards with nothing
# else of ours on the machine.
test: $(DEPS_WINDOWS_STAMP)
	$(SUBMAKE) -j3 fuzz-ci tidy builds
	$(SUBMAKE) -j1 test-native test-release test-clang test-asan test-windows test-package test-package-windows

test-native: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-release: build-release
	ctest --test-dir $(RELEASE_BUILD) --output-on-failure -j $(JOBS)

test-clang: build-clang
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The Windows console build, cross-compiled, its tests run under wine.
test-windows: build-windows
	tools/test-windows.sh

# clang-tidy on our own sources, with the checks of .clang-tidy; a finding
# fails. It needs only the compilation database, so a tree of its own that is
# configured and never built.
TIDY_BUILD ?= build-tidy
tidy: $(DEPS_STAMP)
	$(CONFIGURE) -B $(TIDY_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	JOBS=$(JOBS) tools/tidy.sh $(TIDY_BUILD)

fuzz-build: $(DEPS_STAMP)
	CC=clang CXX=clang++ $(CONFIGURE) -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDAYSTATS_FUZZ=ON -DDAYSTATS_TESTS=OFF -DDAYSTATS_BENCH=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS on a copy of its seed corpus; a finding fails.
fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) tools/fuzz.sh $(FUZZ_BUILD)

# The short run of every target that `make test` does.
fuzz-ci: fuzz-build
	FUZZ_SECONDS=20 tools/fuzz.sh $(FUZZ_BUILD)

# The Debian package, in build-package/.
package: $(DEPS_STAMP)
	JOBS=$(JOBS) WERROR=$(WERROR) packaging/deb.sh

# lintian, then installed with dpkg -i, checked, removed with dpkg -r (as root).
test-package: package build
	JOBS=$(JOBS) NATIVE_BUILD=$(BUILD) packaging/test-deb.sh

# The Windows zip, in build-windows-package/.
package-windows: $(DEPS_WINDOWS_STAMP) build
	JOBS=$(JOBS) WERROR=$(WERROR) NATIVE_BUILD=$(BUILD) packaging/windows-zip.sh

# The zip unpacked afresh, the wine scenarios run on what it holds.
test-package-windows: package-windows
	JOBS=$(JOBS) NATIVE_BUILD=$(BUILD) packaging/test-windows-zip.sh

demo: build
	$(BUILD)/mkdemo demo
	cd demo && ../$(BUILD)/daystats BOARD

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(CLANG_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(TIDY_BUILD) build-windows build-package \
	  build-windows-package demo .deps
