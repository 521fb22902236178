# ФОЛИАНТ - листовёрстка. `make run` and `make test` install what is missing (Debian 12, as root),
# build and start the program or run every test headless.

BUILD    ?= build
BUILD_QT5 ?= build-qt5
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
DEMO     ?= $(BUILD)/demo

# Everything the build, the tests and the demo need, from Debian's packages.
PACKAGES = cmake make g++ pkg-config \
           qt6-base-dev qt6-base-dev-tools libgl-dev \
           qtbase5-dev qtbase5-dev-tools \
           libbenchmark-dev libssl-dev \
           fonts-liberation fonts-dejavu-core \
           xvfb xauth x11-utils xdotool python3-xlib imagemagick xdg-utils

.PHONY: all deps build build-qt5 run test test-qt6 test-qt5 bench demo clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" != 0 ]; then echo "Run as root (or install:$$missing)"; exit 1; fi; \
	  apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DFOLIANT_QT_MAJOR=6 -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS)

build-qt5: deps
	cmake -S . -B $(BUILD_QT5) -DFOLIANT_QT_MAJOR=5 -DCMAKE_BUILD_TYPE=Release -DFOLIANT_BENCH=OFF
	cmake --build $(BUILD_QT5) -j$(JOBS)

demo: build
	$(BUILD)/bin/foliant-guideshots --demo $(DEMO)

# Starts the window in the demo working folder (FRONT holds a dozen sample scans).
run: demo
	cd $(DEMO) && $(CURDIR)/$(BUILD)/bin/foliant

test-qt6: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

test-qt5: build-qt5
	cd $(BUILD_QT5) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

test: test-qt6 test-qt5

bench: build
	$(BUILD)/bin/bench_prepare
	$(BUILD)/bin/bench_rename
	$(BUILD)/bin/bench_sha256

clean:
	rm -rf $(BUILD) $(BUILD_QT5)
