# Front door of the kit.
#   make        list the targets (make help)
#   make test   set up the machine, build everything, run every test
#   make build  build firmware and host side
#   make demo   set up, build and run the boot-swap demo on the virtual board
#   make bench  set up (QEMU too), build and run the benchmark: the board's speed and memory
#               against QEMU (exits 1 when a goal is not met, 2 when a measurement failed)
#   make demo-led  set up, build and run the LED blink demo; waveform in build/led_blink.vcd
#   make power-loss  cut the power at every flash operation of both boot swaps and show what
#               survives (exits non-zero when a cut point leaves a board that cannot boot or
#               swap, or whose next swap erases the firmware)
#   make docs   the API reference of the driver library in build/docs (index.html)
#   make coverage  run the tests with the board counting the firmware's coverage; the report of
#               the kit's own firmware in build/coverage/index.html and a one-line summary
#   make sanitize  build the host side with AddressSanitizer and UndefinedBehaviorSanitizer in
#               build-sanitize/ and run every test there
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: help setup configure build test demo demo-led docs bench clean power-loss sanitize coverage

# The first target: plain `make` lists the targets.
help:
	@echo "Veltra firmware kit. Targets:"
	@echo "  make test        set up the machine, build everything, run every test (CTest)"
	@echo "  make demo        build and run the boot-swap demo on a new virtual board"
	@echo "  make demo-led    build and run the LED blink demo (waveform in $(BUILD_DIR)/led_blink.vcd)"
	@echo "  make build       build firmware and board into $(BUILD_DIR)/"
	@echo "  make docs        the API reference in $(BUILD_DIR)/docs/index.html"
	@echo "  make bench       the board's speed and memory against QEMU (installs QEMU)"
	@echo "  make power-loss  cut the power at every flash operation of both boot swaps"
	@echo "  make coverage    the tests' coverage of the kit's firmware in $(BUILD_DIR)/coverage/index.html"
	@echo "  make sanitize    every test on a host side built with ASan and UBSan ($(SANITIZE_DIR)/)"
	@echo "  make setup       install what is missing from Debian's packages"
	@echo "  make clean       remove $(BUILD_DIR)/"
	@echo "Parallel jobs: JOBS=$(JOBS) (the CPUs this process may use)."

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

demo: build
	@bash scripts/demo.sh $(BUILD_DIR)

demo-led: build
	@bash scripts/demo_led.sh $(BUILD_DIR)

power-loss: build
	@bash scripts/power-loss.sh $(BUILD_DIR)

sanitize: setup
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DVELTRA_SANITIZE=ON
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

coverage: build
	@bash scripts/coverage.sh $(BUILD_DIR) $(JOBS)

docs: configure
	@cmake --build $(BUILD_DIR) --target docs

# The Python module's rows run even when a goal of veltra-bench is not met; the worse exit
# status is make's.
bench: build
	@bash scripts/bench_setup.sh
	@status=0; $(BUILD_DIR)/bin/veltra-bench || status=$$?; \
	 $(BUILD_DIR)/bin/veltra-python-bench || { s=$$?; [ $$s -gt $$status ] && status=$$s; }; \
	 exit $$status

clean:
	@rm -rf $(BUILD_DIR)
