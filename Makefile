# Rubro: make demo (the migration on the embedded demo database) and make test.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps build test test-plain test-castellano test-asan demo bench formato paquete fuzz fiabilidad capturas clean

deps:
	./scripts/deps.sh

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The suite runs twice: under the C locale and under the users' Spanish one, whose decimal comma
# must never reach SQL text or a parser (scripts/deps.sh generates it). LC_ALL and LC_NUMERIC
# would override LANG, so they are cleared.
LOCALE_ES ?= es_ES.UTF-8

test-plain: build
	cd $(BUILD) && env -u LC_ALL -u LC_NUMERIC LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-castellano

test-castellano:
	@locale -a | grep -qix 'es_ES\.utf-\?8' || { echo "Falta el locale $(LOCALE_ES): ./scripts/deps.sh lo genera" >&2; exit 1; }
	cd $(BUILD) && env -u LC_ALL -u LC_NUMERIC LANG=$(LOCALE_ES) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The sanitized build is clang's: it also carries libFuzzer's coverage, and its ctest runs a
# short fuzzing of every text reader.
ASAN_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRUBRO_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
FUZZ_S ?= 60

test-asan:
	cmake -S . -B $(ASAN_BUILD) $(ASAN_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test: deps
	$(MAKE) test-plain
	$(MAKE) test-asan

demo: deps build
	./demo/run.sh $(BUILD)

bench: deps build
	./bench/run.sh $(BUILD)

# The Debian package (build/rubro_*.deb), checked by lintian.
paquete: deps build
	./scripts/deps.sh paquete
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error $(BUILD)/rubro_*.deb

# Every fuzz target for FUZZ_S seconds (60 by default), one summary line each.
fuzz: deps
	cmake -S . -B $(ASAN_BUILD) $(ASAN_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	./fuzz/todos.sh $(ASAN_BUILD) $(FUZZ_S)

# The reliability trials at full size: 20 kill -9 trials on 200,000 accounts, full disks, a held
# write lock (one run waits out the 360-second time-out, so about seven minutes), two runs at
# once and a reader. make test runs a short form.
fiabilidad: deps build
	./tests/fiabilidad/fiabilidad.sh $(BUILD)

# The pictures of docs/ (the manual and the README): the real windows on the demo data.
capturas: deps build
	./scripts/capturas.sh $(BUILD)

formato:
	./scripts/formato.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
