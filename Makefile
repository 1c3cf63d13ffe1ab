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

bench: build
	scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
