BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
DATA_DIR ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/orbilune

.PHONY: deps configure build build-server build-app run screenshots test bench clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

build-server: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target orbilune-server

build-app: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target orbilune-server orbilune-app

# Starts the app with the server beside it (the server from a per-user data
# directory with a ready config.yaml); without a display, the server alone.
run: build-app
	@scripts/run-app "$(BUILD_DIR)" "$(DATA_DIR)"

# Each screen of the app as a person sees it, under a virtual X display,
# into $(SCREENSHOT_DIR) (not kept in git).
SCREENSHOT_DIR ?= screenshots
screenshots: build-app
	@scripts/screenshots "$(BUILD_DIR)" "$(SCREENSHOT_DIR)"

# TEST_TMPDIR: the tests' temporary directory (TMPDIR), e.g. a fresh one to
# check that they leave nothing behind. TEST_EXCLUDE: a ctest -E regex, e.g.
# tests that hold a fixed port on a machine shared with other checkouts.
test: build
	@cd $(BUILD_DIR) && $(if $(TEST_TMPDIR),TMPDIR=$(TEST_TMPDIR) )ctest --output-on-failure -j $(JOBS)$(if $(TEST_EXCLUDE), -E '$(TEST_EXCLUDE)')

bench: build-app
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target orbilune_bench_app_settings_open
	@bench/app_settings_open.sh "$(BUILD_DIR)/bench/orbilune_bench_app_settings_open"
	@bench/app_idle.sh "$(BUILD_DIR)"
	@bench/http_health.sh "$(BUILD_DIR)/backend/cmd/server/orbilune-server"
	@bench/agents_list.sh "$(BUILD_DIR)/backend/cmd/server/orbilune-server"
	@bench/list_read.sh "$(BUILD_DIR)/backend/cmd/server/orbilune-server"
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target orbilune_bench_ws_fanout
	@bench/ws_fanout.sh "$(BUILD_DIR)/backend/cmd/server/orbilune-server" "$(BUILD_DIR)/bench/orbilune_bench_ws_fanout"
	@bench/memory_burst.sh "$(BUILD_DIR)/backend/cmd/server/orbilune-server"
	@bench/sign_in_refusal.sh "$(BUILD_DIR)/backend/cmd/server/orbilune-server"
	@bench/ws_rooms_memory.sh "$(BUILD_DIR)/backend/cmd/server/orbilune-server"
	@bench/model_reply_memory.sh "$(BUILD_DIR)/backend/cmd/server/orbilune-server"
	@bench/build_time.sh

clean:
	@rm -rf $(BUILD_DIR)
