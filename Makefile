# The two commands of README: `make demo` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all deps build test test-asan test-windows demo bench fuzz clean

all: build

deps:
	@tools/ensure-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build test-asan test-windows
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDAYSTATS_SANITIZE=ON -DDAYSTATS_BENCH=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The Windows console build, cross-compiled, its tests run under wine.
test-windows: deps build
	tools/test-windows.sh

demo: build
	$(BUILD)/mkdemo demo
	cd demo && ../$(BUILD)/daystats BOARD

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-windows demo
