# Tovalune: the two commands are `make run` and `make test`; both install what is missing first.
SHELL := /bin/bash
BUILD := build
CMAKE_BUILD := $(BUILD)/cmake
JOBS ?= $(shell nproc)

.PHONY: all deps npm-deps build build-web build-native run test lint test-web test-native e2e bench clean format \
	package test-package

all: build

deps:
	@bash scripts/install-deps.sh
	@$(MAKE) --no-print-directory npm-deps

# npm ci only when the lock file changed since the last install.
npm-deps: node_modules/.installed
node_modules/.installed: package-lock.json package.json
	npm ci --no-audit --no-fund
	@touch $@

build: build-web build-native

build-web:
	npm run --silent build

build-native: build-web
	cmake -S . -B $(CMAKE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(CMAKE_BUILD) -j $(JOBS)

# The Debian packages `tovalune` and `tovalune-server`, into build/packages.
package: build
	rm -rf $(BUILD)/packages
	cd $(CMAKE_BUILD) && cpack --config CPackConfig.cmake -B $(abspath $(BUILD))/packages >/dev/null
	@ls $(BUILD)/packages/*.deb

# Builds the packages, installs them into a throw-away root and checks what they hold.
test-package: package
	bash scripts/with-display.sh bash scripts/test-package.sh $(BUILD)/packages

run: deps build
	bash scripts/run-local.sh

lint:
	npx tsc --noEmit -p tsconfig.json
	npx eslint --max-warnings=0 .
	npx prettier --check .
	bash scripts/check-clang-format.sh

test-web:
	npx vitest run

test-native:
	bash scripts/with-display.sh ctest --test-dir $(CMAKE_BUILD) --output-on-failure -j $(JOBS)

e2e:
	bash scripts/with-display.sh bash scripts/run-e2e.sh

test: deps build
	$(MAKE) --no-print-directory lint
	$(MAKE) --no-print-directory test-web
	$(MAKE) --no-print-directory test-native
	$(MAKE) --no-print-directory e2e
	$(MAKE) --no-print-directory test-package

bench: deps build
	bash scripts/with-display.sh bash bench/run.sh

format:
	npx prettier --write .
	git ls-files '*.cpp' '*.h' | xargs -r clang-format -i

clean:
	rm -rf $(BUILD)
