# The two set-up commands: `make demo` runs the main job over the bundled sample data, and
# `make test` builds and runs every test. Both install what is missing first.
#   make test SANITIZE=1   the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   make fuzz              the libFuzzer targets (clang) in build-fuzz; fuzz/run runs them
#   make serve             the local web page (tkb-serve) over the sample data; PORT=8080
#   make python            the plug-in and libtkbhost.so placed beside the Python package
#   make deb               the Debian package (build-deb/tkbgroup_VERSION_ARCH.deb)
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
ifeq ($(SANITIZE),1)
BUILD := build-asan
CMAKE_FLAGS += -DTKB_SANITIZE=ON
endif

.PHONY: all deps build test demo serve fuzz python deb clean

all: build

deps:
	@scripts/install-deps
	@scripts/install-browser-tests

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo $(BUILD)

PORT ?= 8080
serve: build
	$(BUILD)/tools/tkb-serve/tkb-serve --port $(PORT)

# The Python package loads the plug-in and the hosts' extract library (libtkbhost.so) from
# beside itself; `pip install ./python` then carries them along, stripped. The sample data it
# groups with in the README is packed into $(BUILD)/data/sample/.
python: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target tkbgroup tkbhost tkb_sample_data
	cp $(BUILD)/libtkbgroup.so python/tkbgroup/libtkbgroup.so
	cp $(BUILD)/libtkbhost.so python/tkbgroup/libtkbhost.so

# The Debian package, from a build of its own as a packager makes one: optimised, installed under
# /usr (the library in the multiarch folder), without the tests and what only they need.
DEB_BUILD ?= build-deb
deb: deps
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	      -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

# The fuzz build needs clang; the "clang" command when present, else the packaged clang-14.
FUZZ_CC ?= $(shell command -v clang >/dev/null 2>&1 && echo clang || echo clang-14)
FUZZ_CXX ?= $(subst clang,clang++,$(FUZZ_CC))

fuzz:
	@scripts/install-deps clang-14 libclang-rt-14-dev
	CC=$(FUZZ_CC) CXX=$(FUZZ_CXX) cmake -S . -B build-fuzz -DTKB_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target tkb_fuzz

# Benchmarks over a generated data set of realistic size (tkb-synth, packed into
# $(BENCH_BUILD)/bench-data/), in a build of their own with full optimisation: `make bench`
# builds them, `make bench-run` runs them and the scaling of tkb-group over the number of jobs.
BENCH_BUILD ?= build-release
.PHONY: bench bench-run
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchmarks

bench-run: bench
	$(BENCH_BUILD)/bench/tkb_refdata_bench
	$(BENCH_BUILD)/bench/tkb_grouping_bench
	python3 bench/group_scaling.py --build $(BENCH_BUILD)

clean:
	rm -rf build build-asan build-fuzz build-release build-deb
