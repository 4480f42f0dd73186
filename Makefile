# The two set-up commands: `make demo` runs the main job over the bundled sample data, and
# `make test` builds and runs every test. Both install what is missing first.
#   make test SANITIZE=1   the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
ifeq ($(SANITIZE),1)
BUILD := build-asan
CMAKE_FLAGS += -DTKB_SANITIZE=ON
endif

.PHONY: all deps build test demo clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo $(BUILD)

clean:
	rm -rf build build-asan
