# Entry points; the README lists them.
.PHONY: setup build test test-asan run bench

setup:
	bash scripts/setup

build: setup
	cmake --preset dev
	cmake --build --preset dev

test: build
	bash scripts/test
	bash scripts/test-asan

test-asan: setup
	bash scripts/test-asan

run: build
	bash scripts/run

bench: build
	bash bench/run
