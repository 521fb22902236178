# ФОЛИАНТ - листовёрстка. `make run` and `make test` install what is missing (Debian 12, as root),
# build and start the program or run every test headless.

BUILD    ?= build
BUILD_QT5 ?= build-qt5
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 20
# The engine, file and settings tests, run again under the address and undefined-behaviour
# sanitizers.
SANITIZED_TESTS = tst_sheets tst_plan tst_planorder tst_apply tst_settings tst_filewrites tst_verify \
                  tst_prepareguard
FUZZ_TARGETS = fuzz_sheetlists fuzz_naturalorder fuzz_inifile
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
DEMO     ?= $(BUILD)/demo

# Everything the build, the tests and the demo need, from Debian's packages.
PACKAGES = cmake make g++ pkg-config \
           qt6-base-dev qt6-base-dev-tools libgl-dev \
           qtbase5-dev qtbase5-dev-tools \
           qt6-translations-l10n qttranslations5-l10n \
           qt6-image-formats-plugins qt5-image-formats-plugins \
           libbenchmark-dev libssl-dev zlib1g-dev libfontconfig-dev \
           clang libclang-rt-14-dev \
           fonts-liberation fonts-dejavu-core \
           xvfb xauth x11-utils xdotool python3-xlib imagemagick xdg-utils strace

.PHONY: all deps build build-qt5 run test test-qt6 test-qt5 test-asan test-fuzz bench demo clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  status="$$(dpkg-query -W -f='$${Status}' $$p 2>/dev/null)" || status=""; \
	  case "$$status" in *"install ok installed"*) ;; *) missing="$$missing $$p" ;; esac; \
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

test-asan: deps
	cmake -S . -B $(BUILD_ASAN) -DFOLIANT_QT_MAJOR=6 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIANT_SANITIZE=ON -DFOLIANT_BENCH=OFF
	cmake --build $(BUILD_ASAN) -j$(JOBS) --target $(SANITIZED_TESTS)
	cd $(BUILD_ASAN) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -R '^($(subst $(eval) ,|,$(SANITIZED_TESTS)))$$'

# A short libFuzzer run of each parser; the corpus grows in $(BUILD_FUZZ)/corpus from one run to
# the next, and a crash leaves its input there.
test-fuzz: deps
	cmake -S . -B $(BUILD_FUZZ) -DFOLIANT_QT_MAJOR=6 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIANT_FUZZ=ON \
	  -DFOLIANT_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(BUILD_FUZZ) -j$(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
	  seeds=$(CURDIR)/tests/fuzz/seeds/$${t#fuzz_}; mkdir -p $(CURDIR)/$(BUILD_FUZZ)/corpus/$$t; \
	  echo "== $$t ($(FUZZ_SECONDS) s)"; \
	  cd $(CURDIR)/$(BUILD_FUZZ)/corpus && ../bin/$$t $$t $$seeds -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	    -rss_limit_mb=1024 -timeout=10 > $$t.log 2>&1; rc=$$?; tail -n 2 $$t.log; \
	  [ $$rc = 0 ] || { echo "$$t failed: see $(BUILD_FUZZ)/corpus/$$t.log"; exit 1; }; \
	done

test: test-qt6 test-qt5 test-asan test-fuzz

# Prepare, Rename and copy against find|sort, a C header loop, a renameat2 loop and cp -p, paired
# in one run (ratios with their spread); then the benchmarks of the parts.
bench: build
	python3 bench/disk_rows.py $(BUILD)/bin
	python3 bench/queue_rows.py $(BUILD)/bin
	$(BUILD)/bin/bench_prepare
	$(BUILD)/bin/bench_rename
	xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/firstpaint.py $(BUILD)/bin
	$(BUILD)/bin/bench_checks
	$(BUILD)/bin/bench_preview
	$(BUILD)/bin/bench_sha256
	$(BUILD)/bin/queue_window 200 20
	$(BUILD)/bin/window_order 10000 20

clean:
	rm -rf $(BUILD) $(BUILD_QT5) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_WIN)

# Shipping: `make package` builds the Debian package (build/package/foliant_*.deb), `make windows`
# the Windows zip (build-win/package/foliant-*-win64.zip): MinGW-w64 against a static Qt 5.15 from
# QT_MINGW, whose tests `make test-windows` runs under Wine. CI has that Qt in ../shared; elsewhere
# `make qt5-mingw` builds it once (about half an hour) into the user's cache folder.
# (fonts-wine: Wine's own faces, Tahoma for the dialogs, as Windows has them; libz-mingw-w64-dev:
# zlib for the spreadsheets of the queue.)
PACKAGES += file dpkg-dev fakeroot lintian desktop-file-utils qt6-translations-l10n \
            g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine64 libz-mingw-w64-dev \
            qttranslations5-l10n zip unzip fonts-wine
BUILD_WIN ?= build-win
QT_MINGW_CACHE = $(or $(FOLIANT_QT_MINGW),$(or $(XDG_CACHE_HOME),$(HOME)/.cache)/foliant/qt5-mingw64)
QT_MINGW ?= $(if $(wildcard ../shared/qt5-mingw64/lib/cmake/Qt5Core),$(abspath ../shared/qt5-mingw64),$(QT_MINGW_CACHE))

.PHONY: package test-package qt5-mingw build-windows windows test-windows test-windows-if-qt

package: build
	cd $(BUILD) && cpack

test-package: package
	scripts/check-package.sh $(BUILD)/package

qt5-mingw: deps
	scripts/build-qt5-mingw.sh $(QT_MINGW_CACHE)

build-windows: deps
	cmake -S . -B $(BUILD_WIN) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw64.cmake \
	  -DFOLIANT_QT_MINGW=$(QT_MINGW) -DFOLIANT_QT_MAJOR=5 -DCMAKE_BUILD_TYPE=Release -DFOLIANT_BENCH=OFF
	cmake --build $(BUILD_WIN) -j$(JOBS)

windows: build-windows
	cd $(BUILD_WIN) && cpack

test-windows: windows
	scripts/test-windows.sh $(BUILD_WIN) -j$(JOBS)

test-windows-if-qt:
	@if [ -f "$(QT_MINGW)/lib/cmake/Qt5Core/Qt5CoreConfig.cmake" ]; then \
	  $(MAKE) --no-print-directory test-windows; \
	else \
	  echo "SKIPPED: the Windows build and its tests under Wine: no static Qt for MinGW in $(QT_MINGW)"; \
	  echo "         (make qt5-mingw builds one, or give QT_MINGW=<folder>)"; \
	fi

test: test-package test-windows-if-qt
