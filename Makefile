# Thin wrapper around CMake: one command per job on a fresh clone.
JOBS ?= $(shell nproc 2>/dev/null || echo 4)

.PHONY: all zelbo zelbo-only test test-release test-sanitize run bench clean

all: zelbo

zelbo:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

# The program alone, without the unit tests: what a first run needs.
zelbo-only:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS) --target zelbo

test: test-release test-sanitize

test-release:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)
	cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DZELBO_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The bundled example basin, into a fresh output folder.
run: zelbo-only
	rm -rf examples/out && mkdir -p examples/out/data
	cd examples && ../build/zelbo basin.ctl
	@echo "results of the example basin are in examples/out/"
	@echo "routed discharges (m3/s, one row a day): examples/out/routed_discharge.tab"
	@echo "efficiency tables of the outlet against its observed discharges: at the end of examples/out/routed_discharge.tab"
	@echo "water balance of the lake: examples/out/lake_1.tab"

# The benchmark: a basin of one million cells, at 1 and at 8 threads.
bench: zelbo
	python3 bench/run_bench.py build/zelbo

clean:
	rm -rf build build-sanitize
