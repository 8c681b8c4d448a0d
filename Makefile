# The README's commands. Each installs what it needs first.
.PHONY: run pane test bench deps build clean

deps:
	scripts/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release

PANE = build/release/Quorvel.prefPane/Contents/MacOS/Quorvel

# Where a display exists (DISPLAY or WAYLAND_DISPLAY), opens the pane as
# `make pane` does. Otherwise runs the agent, Quorvel Manager, alone in the
# foreground on the demo session; it ends by itself at the end of the
# script, or on Ctrl-C.
run: build
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  "$(PANE)" --session resources/demo.session; \
	else \
	  scripts/run-agent build/release --session resources/demo.session; \
	fi

# Opens the pane, Quorvel, on the demo session's devices and applications;
# it talks to the agent over the session bus. Without a display it says so
# and fails.
pane: build
	"$(PANE)" --session resources/demo.session

# Every test: the sanitizer build's CTest tests under a private session bus,
# then each fuzz target for a short run.
test: deps
	cmake --preset asan
	cmake --build --preset asan
	dbus-run-session -- ctest --preset asan
	cmake --preset fuzz
	cmake --build --preset fuzz
	ctest --preset fuzz

bench: build
	scripts/run-benchmarks build/release

clean:
	rm -rf build
