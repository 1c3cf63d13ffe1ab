# The two commands: `make demo` and `make test`. Both install what is missing.
# `make release` packs both Windows builds into build/vexal1-<version>.zip and
# the Linux build into build/vexal1-<version>-linux-x86_64.tar.gz.
BUILD ?= build
BUILD64 ?= build64
BUILD_LINUX ?= build-linux
CMAKE_FLAGS ?=

.PHONY: setup build build64 demo test release bench clean

# Builds are quiet: their output is shown only when they fail (scripts/quietly),
# so the first lines of `make demo` are the demo's own. The toolchain file
# matters only when a build directory is made; CMake would warn that it is
# unused on every later run.
CONFIGURE = scripts/quietly cmake --no-warn-unused-cli
BUILD_QUIETLY = scripts/quietly cmake --build

setup:
	@scripts/setup.sh

build: setup
	@$(CONFIGURE) -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake $(CMAKE_FLAGS)
	@$(BUILD_QUIETLY) $(BUILD) -j$$(nproc)
	@$(CONFIGURE) -S . -B $(BUILD_LINUX) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	@$(BUILD_QUIETLY) $(BUILD_LINUX) -j$$(nproc)

# The 64-bit build of the same sources; its DLL also lands beside the 32-bit one,
# as vexal1.wfx64, where 64-bit hosts look for it. It ships the 32-bit build's
# filters, copied into its filters directory.
build64: setup build
	@$(CONFIGURE) -S . -B $(BUILD64) -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake \
		-DVEXAL1_FILTERS_FROM=$(abspath $(BUILD))/filters $(CMAKE_FLAGS)
	@$(BUILD_QUIETLY) $(BUILD64) -j$$(nproc)
	@mkdir -p $(BUILD) && cp $(BUILD64)/vexal1.wfx64 $(BUILD)/vexal1.wfx64

demo: build
	@scripts/demo.sh $(BUILD) $(BUILD_LINUX)

test: release
	@scripts/check_platform_floor.sh
	@scripts/test.sh $(BUILD) $(BUILD64)
	@scripts/quietly ctest --test-dir $(BUILD_LINUX) --output-on-failure
	@sh tests/posix/linux_test.sh $(BUILD_LINUX)
	@sh tests/release/release_linux_test.sh $(BUILD) $(BUILD_LINUX)
	@scripts/native.sh test

release: build build64
	@scripts/release.sh $(BUILD) $(BUILD64) $(BUILD_LINUX)

bench: build64
	@scripts/bench.sh $(BUILD) $(BUILD64) $(BUILD_LINUX)

# The fuzz targets of the native tooling build, FUZZ_SECONDS each, all at once.
FUZZ_SECONDS ?= 600
.PHONY: fuzz
fuzz: setup
	scripts/native.sh fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD64) $(BUILD_LINUX)
