# The two commands of the README:
#   make run   installs what is missing, builds the game (the program, the score-client library
#              beside it and the media built into it) and starts it
#   make test  installs what is missing, builds everything (the tests, the benchmarks) and runs
#              every test
# and   make bench  the same, then runs the benchmarks and prints their figures
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps test-deps build game run test bench clean

all: build

# What the game needs to build and run.
deps:
	@scripts/install-deps

# That, and what the tests, the benchmarks and the test beds need.
test-deps:
	@scripts/install-deps --test

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Configured again each time: a build folder first made by `make run` had no GoogleTest to find.
build: test-deps $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The program and what it needs, nothing else (the program's target depends on the library).
game: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target zorvath

run: game
	$(BUILD)/zorvath

test: build
	scripts/run-tests $(BUILD)

bench: build
	bench/run-bench $(BUILD)

clean:
	rm -rf $(BUILD)
