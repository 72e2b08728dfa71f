# Set-up and everyday commands. Everything is built under build/ (build-sanitize/ for the sanitizers,
# build-fuzz/ for the fuzz targets, build-tsan/ for ThreadSanitizer).
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

# The make that CMake's build runs under this one would announce every directory it enters.
MAKEFLAGS += --no-print-directory

SUPPRESSIONS := $(CURDIR)/tests/sanitizers
# Seconds each fuzz target runs for.
FUZZ_SCENE_TIME ?= 180
FUZZ_INPUT_TIME ?= 120
FUZZ_EDIT_TIME ?= 60

.PHONY: all deps configure build install test sanitize demo bench fuzz fuzz-build fuzz-scene fuzz-input fuzz-edit \
	fuzz-run-scene fuzz-run-input fuzz-run-edit fuzz-run-input-then-edit tsan stress prove blender wheel clean

all: build

deps:
	@bash scripts/deps.sh

configure: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build build -j $(JOBS)

# The program, the module, the bash completion script and the manual page under PREFIX.
install: build
	@cmake --install build --prefix "$(PREFIX)" >/dev/null

test: build
	@ctest --test-dir build --output-on-failure -j $(JOBS)

sanitize: deps
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTX_SANITIZE=ON -DTX_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(SUPPRESSIONS)/lsan.supp:print_suppressions=0 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# The fuzz targets (libFuzzer, so clang), each for a bounded time from its kept corpus; two run
# side by side, one core each, the editor's requests after the typed input, within the scene's time.
fuzz-build: deps
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DTX_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target scene_load_fuzz input_parse_fuzz edit_request_fuzz

fuzz-scene: fuzz-build
	@$(MAKE) --no-print-directory fuzz-run-scene

fuzz-input: fuzz-build
	@$(MAKE) --no-print-directory fuzz-run-input

fuzz-edit: fuzz-build
	@$(MAKE) --no-print-directory fuzz-run-edit

fuzz: fuzz-build
	@$(MAKE) --no-print-directory -j 2 fuzz-run-scene fuzz-run-input-then-edit

fuzz-run-input-then-edit: fuzz-run-input
	@$(MAKE) --no-print-directory fuzz-run-edit

fuzz-run-scene:
	@bash scripts/fuzz.sh build-fuzz scene_load_fuzz fuzz/corpus/scene $(FUZZ_SCENE_TIME)

fuzz-run-input:
	@bash scripts/fuzz.sh build-fuzz input_parse_fuzz fuzz/corpus/input $(FUZZ_INPUT_TIME) -dict=fuzz/input_parse.dict

fuzz-run-edit:
	@bash scripts/fuzz.sh build-fuzz edit_request_fuzz fuzz/corpus/edit $(FUZZ_EDIT_TIME) -dict=fuzz/edit_request.dict

# Data races in rendering: the render tests and tintrix apply/preview under ThreadSanitizer. GCC,
# whose sanitizer runtime the plug-in module links as the program does.
tsan: deps
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
		"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" -DTX_TSAN=ON -DTX_BENCH=OFF \
		$(CMAKE_FLAGS) >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target tintrix Tintrix test_app_cli
	@bash scripts/tsan.sh build-tsan

# The whole suite three times in a row at twice the cores' parallel tests, every core kept busy.
stress: build
	@bash scripts/stress.sh build 3

# Only what the demo and README's tour run: the program (which brings the module) and the Python
# module where it can be built; no test or benchmark, so a first result comes quickly.
DEMO_TARGETS = tintrix Tintrix $(shell cmake --build build --target help 2>/dev/null | grep -o 'tintrix_python' | head -1)
demo: configure
	@cmake --build build -j $(JOBS) --target $(DEMO_TARGETS)
	@bash scripts/demo.sh

# The exhaustive proofs that the suite leaves out: the gamma step's vector power equals the C
# library's powf for all 2^32 floats at the five common gammas, on each vector path this processor
# has (about a minute on fifteen cores, ten on two).
prove: configure
	@cmake --build build -j $(JOBS) --target prove_power
	@echo "prove: the vector power against powf for every float, gammas 1.2, 2.2, 1/2.2, 0.01 and 10"
	@build/bin/prove_power
# The Blender add-on, build/blender/tintrix_blender.zip (Preferences > Add-ons > Install).
blender: configure
	@cmake --build build -j $(JOBS) --target tintrix_blender

# The Python wheel, build/dist/tintrix-*.whl: pip install it into a python3 -m venv --system-site-packages.
wheel: configure
	@cmake --build build -j $(JOBS) --target tintrix_wheel

bench: build
	@for b in build/bin/bench_*; do $$b; done

clean:
	rm -rf build build-sanitize build-fuzz build-tsan out
