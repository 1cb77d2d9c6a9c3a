# The two commands people type: `make run` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WIN_BUILD ?= build-win
JOBS ?= $(shell nproc)
# Seconds each fuzzer runs in `make fuzz`; `make test` gives each TEST_FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
TEST_FUZZ_SECONDS ?= 20
FUZZERS := profile_read profile_write region scale sway ipc_frames

.PHONY: all deps deps-% configure build game run test unit test-asan lint bench deb install \
	uninstall screenshot demo fuzz fuzz-build clean

all: build

# Each command installs its own set of Debian packages (tools/install-deps.sh names them):
# playing needs far less than testing.
deps: deps-run

deps-%:
	@./tools/install-deps.sh $*

configure: deps
	@cmake -S . -B $(BUILD) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# Only what the game needs, so that the first start is quick: the executable and the files an
# installation puts beside it.
game: configure
	@cmake --build $(BUILD) -j$(JOBS) --target gorotta

run: game
	./$(BUILD)/gorotta

test: deps-test
	@$(MAKE) --no-print-directory build test-asan test-windows
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j$(JOBS)
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)

# The behaviour tests alone, in one process: a few seconds, no display.
unit: deps-unit
	@cmake -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target gorotta_tests
	./$(BUILD)/tests/gorotta_tests --gtest_brief=1

test-asan: deps-test
	@cmake -S . -B $(ASAN_BUILD) -DGOROTTA_SANITIZE=ON -DGOROTTA_BACKEND=none -DGOROTTA_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS) --target gorotta_tests
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS) -L unit

# The Windows build, cross-compiled with mingw-w64: $(WIN_BUILD)/gorotta.exe and the tests,
# which `make test-windows` runs under Wine.
.PHONY: windows windows-package test-windows
windows: deps-windows
	@cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
	@cmake --build $(WIN_BUILD) -j$(JOBS)

# $(WIN_BUILD)/gorotta-<version>-windows.zip (portable) and gorotta-<version>-setup.exe
windows-package: windows
	@cmake --build $(WIN_BUILD) -j$(JOBS) --target windows_package

test-windows: deps-test windows-package
	ctest --test-dir $(WIN_BUILD) --output-on-failure -j$(JOBS) -L 'unit|wine'

# Each fuzzer grows its own corpus in $(FUZZ_BUILD)/corpus from the seeds in tests/fuzz;
# `make -j3 fuzz` runs them side by side.
fuzz: $(addprefix fuzz-,$(FUZZERS))

fuzz-build: deps-test
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DGOROTTA_FUZZ=ON -DGOROTTA_BACKEND=none -DGOROTTA_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS) $(addprefix --target fuzz_,$(FUZZERS))

fuzz-%: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/corpus/$* $(FUZZ_BUILD)/crashes
	$(FUZZ_BUILD)/tests/fuzz/fuzz_$* -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	  -artifact_prefix=$(FUZZ_BUILD)/crashes/$*- $(FUZZ_BUILD)/corpus/$* tests/fuzz/corpus/$*

bench: deps-bench
	@$(MAKE) --no-print-directory build
	./bench/run.sh $(BUILD)

# clang-format and clang-tidy over both builds' compile_commands.json: Linux's, and Windows' with
# mingw-w64's headers.
lint: deps-test
	@$(MAKE) --no-print-directory build windows
	./tools/lint/lint.sh $(BUILD) $(JOBS)
	./tools/lint/lint.sh $(WIN_BUILD) $(JOBS)

# The Debian package: $(BUILD)/gorotta_<version>_<arch>.deb, dated by data/changelog unless
# SOURCE_DATE_EPOCH says otherwise, so that the same sources give the same bytes whatever the
# folder and the umask (cpack gives its own files the umask's modes).
deb: deps-deb
	@$(MAKE) --no-print-directory game
	cd $(BUILD) && umask 022 && cpack -G DEB

# make install PREFIX=$HOME/.local: the game and its files, stripped; make uninstall undoes it.
PREFIX ?= /usr/local
install: game
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	@cmake --build $(BUILD) --target uninstall

# The README's pictures, taken from an installed copy on a private Xvfb.
screenshot: deps-demo
	@$(MAKE) --no-print-directory game
	./tools/docs/record.py screenshot --exe $(BUILD)/gorotta --out docs/screenshot.png

demo: deps-demo
	@$(MAKE) --no-print-directory game
	./tools/docs/record.py demo --exe $(BUILD)/gorotta --out docs/demo.gif

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WIN_BUILD)
