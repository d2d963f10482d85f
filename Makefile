# For a developer whose machine is set up (on a bare machine: ./run.sh, ./test.sh):
#   make run    set up, build, run the krynt tool's demo (make run-java: the Java example)
#   make test   set up, build and pass every test (normal, ASan/UBSan and TSan builds, fuzz replay)
# and: make bench (benchmarks beside OpenSSL), make fuzz (longer fuzzing by hand).

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 10
CMAKE      := cmake -G Ninja -Wno-dev

.PHONY: all setup build run run-java test test-normal test-asan test-tsan test-fuzz bench fuzz clean

all: build

setup:
	@./scripts/setup.sh

$(BUILD)/build.ninja:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/tools/krynt demo

# The Java example: decodes and verifies a chain of the test data.
run-java: build
	java -Djava.library.path=$(BUILD) -cp $(BUILD)/java/krynt.jar:$(BUILD)/java/krynt-examples.jar \
	  org.krynt.examples.DecodeAndVerifyChain tests/data/revocation/ee.der tests/data/revocation/ca.der \
	  tests/data/revocation/root.der

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/build.ninja:
	$(CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKRYNT_SANITIZE=ON -DKRYNT_BENCH=OFF

test-asan: setup $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

$(TSAN_BUILD)/build.ninja:
	$(CMAKE) -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKRYNT_TSAN=ON -DKRYNT_BENCH=OFF

# Every test under ThreadSanitizer; the first report fails the test. Nothing
# is suppressed.
test-tsan: setup $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS)

$(FUZZ_BUILD)/build.ninja:
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKRYNT_FUZZ=ON -DKRYNT_TESTS=OFF -DKRYNT_BENCH=OFF

# Every fuzz target replays its checked-in corpus, then fuzzes for a bounded time.
test-fuzz: setup $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	./scripts/run_fuzzers.sh $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)

test: test-normal test-asan test-tsan test-fuzz
	@echo "make test: all suites passed"

bench: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	./scripts/run_benchmarks.sh $(BUILD)/bench

fuzz: setup $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	./scripts/run_fuzzers.sh $(FUZZ_BUILD)/fuzz 300

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
