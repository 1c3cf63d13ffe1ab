# The two commands: `make demo` and `make test`. Both install what is missing.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: setup build demo test bench clean

setup:
	scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j$$(nproc)

demo: build
	scripts/demo.sh $(BUILD)

test: build
	scripts/test.sh $(BUILD)
	scripts/native.sh test

bench: build
	scripts/bench.sh $(BUILD)

# The fuzz targets of the native tooling build, FUZZ_SECONDS each, all at once.
FUZZ_SECONDS ?= 600
.PHONY: fuzz
fuzz: setup
	scripts/native.sh fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
