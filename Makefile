# The commands recurse into the build's own make; its directory notes are noise.
MAKEFLAGS += --no-print-directory

# Three build trees, one per edition: the 32-bit library (the primary
# product) in build/, the x64 edition in build/x64/ and the ARM64 edition in
# build/arm64/, laid out alike.
BUILD   := build
X64     := $(BUILD)/x64
ARM64   := $(BUILD)/arm64
JOBS    := $(shell nproc)
# Tests at once in a suite: most of a test's time is spent waiting, on Wine
# or on a slow radio that a test backend plays, not computing.
TEST_JOBS := $(shell echo $$(( $(JOBS) * 4 )))
SESSION := cmake/wine-session.sh
# The shipped images take their time from the commit, so that the same
# commit builds the same bytes anywhere.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
EDITION_OPTIONS := -DCMAKE_BUILD_TYPE=Release -DKIT_DIR=$(CURDIR)/$(BUILD)/dist \
    $(if $(SOURCE_DATE_EPOCH),-DSOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH)) $(CONFIGURE_OPTIONS)
# A builder's own certificate signs the kit's PEs at make dist (see the
# Shipping section of docs/building-and-testing.md); without one the kit is unsigned.
export SIGN_CERT SIGN_KEY SIGN_PASSWORD SIGN_TIME SIGN_TIMESTAMP_URL

# The editions, "<tree> <wine arch>" each: the two that run on this
# machine's own processor, and ARM64, which runs emulated.
NATIVE_EDITIONS := "$(BUILD) win32" "$(X64) win64"
ALL_EDITIONS    := $(NATIVE_EDITIONS) "$(ARM64) arm64"

# Runs $(2) for each edition of $(1), in order, "<tree> <wine arch>" in
# $$1 $$2; every edition runs even when an earlier one fails, and the
# recipe fails if any did.
define for_each
	@status=0; for edition in $(1); do \
	    set -- $$edition; $(2) || status=1; done; exit $$status
endef

.PHONY: build test demo demo-arm64 bench bench-pages dist reproduce tools tools-arm64 testbed-arm64 \
    configure configure-demo configure-arm64 build-native build-arm64

tools:
	@cmake/install-tools.sh

# ARM64's runtime, built from Debian's source packages, and its test bed, an
# ARM64 Debian with Wine under qemu; each is made once per machine.
tools-arm64:
	@cmake/install-tools.sh arm64
	@cmake/install-arm64-runtime.sh

testbed-arm64:
	@cmake/install-tools.sh arm64
	@cmake/install-testbed.sh arm64

# Configures the two native trees; $(1), ON or OFF, says whether with their
# tests.
define configure_native
	@cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake $(EDITION_OPTIONS) \
	    -DBUILD_TESTING=$(1) >/dev/null
	@cmake -S . -B $(X64) -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake $(EDITION_OPTIONS) \
	    -DBUILD_TESTING=$(1) >/dev/null
endef

configure: tools
	$(call configure_native,ON)

# The demo's part alone: what it needs installed, and the trees without the
# tests, whose GoogleTest it does not install.
configure-demo:
	@cmake/install-tools.sh demo
	$(call configure_native,OFF)

configure-arm64: tools-arm64
	@cmake -S . -B $(ARM64) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-w64-mingw32.cmake $(EDITION_OPTIONS) >/dev/null

build-native: configure
	@cmake --build $(BUILD) -j $(JOBS)
	@cmake --build $(X64) -j $(JOBS)

build-arm64: configure-arm64
	@cmake --build $(ARM64) -j $(JOBS)

build: build-native build-arm64
	@echo "Built $(BUILD)/bin/Vornel.dll (x86), $(X64)/bin/Vornel.dll (x64) and $(ARM64)/bin/Vornel.dll (arm64)"

# The whole suite of each edition under each Windows it is tested on: x86
# and x64 under bookworm's Wine 8 and trixie's Wine 10, ARM64 under Wine 10.
# The kit is packed first, for the tests that build against it as a user
# would. The test beds are set up meanwhile, beside the builds, where they
# are not there yet; the suites wait for them.
SUITES := "$(BUILD) win32 8" "$(X64) win64 8" "$(BUILD) win32 10" "$(X64) win64 10" "$(ARM64) arm64 10"
test:
	@mkdir -p $(BUILD)
	@cmake/install-tools.sh arm64
	@{ cmake/install-testbed.sh arm64 & arm64=$$!; cmake/install-testbed.sh amd64 & amd64=$$!; \
	    wait $$arm64; a=$$?; wait $$amd64; [ $$a -eq 0 ] && [ $$? -eq 0 ]; } >$(BUILD)/testbeds.log 2>&1 & \
	    $(MAKE) dist; status=$$?; wait $$! || { cat $(BUILD)/testbeds.log; status=1; }; exit $$status
	@cmake/test-suites.sh $(TEST_JOBS) $(SUITES)

# The demo host in each tree's demo/, beside the library and the simulated
# backend: the main job builds those and the Wine session's program, and
# nothing else, and needs neither ARM64's runtime nor its test bed.
demo: configure-demo
	$(call for_each,$(NATIVE_EDITIONS),echo "== $$1: demo ($$2) ==" && \
	    cmake --build $$1 --target VornelDemo wine_session -j $(JOBS) && $(SESSION) $$1 $$2 \
	    cmake/wine-run.sh $(CURDIR)/$$1/wineprefix $$2 $$1/demo/VornelDemo.exe)

demo-arm64: build-arm64 testbed-arm64
	$(call for_each,"$(ARM64) arm64",echo "== $$1: demo ($$2) ==" && $(SESSION) $$1 $$2 \
	    cmake/wine-run.sh $(CURDIR)/$$1/wineprefix $$2 $$1/demo/VornelDemo.exe)

# The benchmark host in each tree's bench/, each writing its edition's
# results-<edition>.json; all go into build/bench/results.json, one entry
# per edition. ARM64's figures are the emulator's, and held to no target.
bench: build testbed-arm64
	$(call for_each,$(ALL_EDITIONS),echo "== $$1: bench ($$2) ==" && $(SESSION) $$1 $$2 \
	    cmake/wine-run.sh $(CURDIR)/$$1/wineprefix $$2 $$1/bench/VornelBench.exe)
	@{ printf '{"editions": [\n'; cat $(BUILD)/bench/results-x86.json; printf ',\n'; \
	    cat $(X64)/bench/results-x64.json; printf ',\n'; cat $(ARM64)/bench/results-arm64.json; \
	    printf ']}\n'; } > $(BUILD)/bench/results.json
	@echo "Every edition: $(BUILD)/bench/results.json"
	@$(MAKE) bench-pages

# The timeline page of a 100,000-call trace, made by the 32-bit tree's
# VornelTrace: its size and its time to ready in Chromium, into
# build/bench/pages.json (the pages are the same from every edition's tool).
bench-pages: tools
	@cmake --build $(BUILD) --target VornelTrace wine_session -j $(JOBS)
	@$(SESSION) $(BUILD) win32 node tests/pages/Bench.js --tool $(CURDIR)/$(BUILD)/bin/VornelTrace.exe \
	    --emulator "$(CURDIR)/cmake/wine-run.sh|$(CURDIR)/$(BUILD)/wineprefix|win32" --work $(CURDIR)/$(BUILD)/bench

# Every edition in one kit: the x64 and ARM64 trees stage their parts, the
# 32-bit tree adds its own and the shared files and packs the whole.
dist: build
	@rm -rf $(BUILD)/dist
	@cmake --build $(X64) --target kit_edition
	@cmake --build $(ARM64) --target kit_edition
	@cmake --build $(BUILD) --target dist

# The kit built once more from this commit, in a fresh clone elsewhere, and
# compared with build/dist byte for byte.
reproduce: dist
	@cmake/reproduce.sh $(BUILD)/dist
