# The two commands people type: `make run` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= 2

.PHONY: all deps configure build game installable run test test-asan bench deb screenshot demo clean

all: build

deps:
	@./tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# Only what the game needs, so that the first start is quick.
game: configure
	@cmake --build $(BUILD) -j$(JOBS) --target gorotta

run: game
	./$(BUILD)/gorotta

test: build test-asan
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DGOROTTA_SANITIZE=ON -DGOROTTA_DESKTOP=OFF -DGOROTTA_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS) --target gorotta_tests
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS) -L unit

bench: build
	./bench/run.sh $(BUILD)

# The Debian package: $(BUILD)/gorotta_<version>_<arch>.deb
deb: build
	cd $(BUILD) && cpack -G DEB

# What an installation needs: the game and the files beside it.
installable: configure
	@cmake --build $(BUILD) -j$(JOBS) --target gorotta gorotta_data

# The README's pictures, taken from an installed copy on a private Xvfb.
screenshot: installable
	./tools/docs/record.py screenshot --exe $(BUILD)/gorotta --out docs/screenshot.png

demo: installable
	./tools/docs/record.py demo --exe $(BUILD)/gorotta --out docs/demo.gif

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
