# The two commands of the README:
#   make run   installs what is missing, builds and starts the game
#   make test  installs what is missing, builds and runs every test
# and   make bench  the same, then runs the benchmarks and prints their figures
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/zorvath

test: build
	scripts/run-tests $(BUILD)

bench: build
	bench/run-bench $(BUILD)

clean:
	rm -rf $(BUILD)
