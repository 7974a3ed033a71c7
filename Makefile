# Entry points; the README lists them.
.PHONY: setup build test run bench

setup:
	bash scripts/setup

build: setup
	cmake --preset dev
	cmake --build --preset dev

test: build
	bash scripts/test

run: build
	bash scripts/run

bench: build
	bash bench/run
