# The README's commands. Each installs what it needs first.
.PHONY: run test bench deps build clean

deps:
	scripts/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release

# Runs the agent, Quorvel Manager, in the foreground on the demo session;
# it ends by itself at the end of the script, or on Ctrl-C.
run: build
	scripts/run-agent build/release --session resources/demo.session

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
