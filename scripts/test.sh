#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and integration tests, the allocation check, the window
# tests (on a private Xvfb display) and the host test that loads the VST3 bundle, then the threaded tests
# again under ThreadSanitizer and the window's pop-up lifetimes under AddressSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=${TONQUIL_JOBS:-$(nproc)}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

scripts/build.sh
(cd build && ../scripts/with-xvfb.sh ctest -j "$jobs" --output-on-failure)

# Threaded tests again, in a ThreadSanitizer build of the library and the test binary.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ ! -f build-tsan/CMakeCache.txt ]]; then
    cmake -S . -B build-tsan "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DTONQUIL_SANITIZER=thread -DTONQUIL_BUILD_BENCH=OFF
fi
cmake --build build-tsan -j "$jobs" --target tonquil_tests tonquil_gui_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
(cd build-tsan && ../scripts/with-xvfb.sh ctest -j "$jobs" --output-on-failure -L 'unit|gui' -R 'Threads|HandOver')

# The window's pop-ups (dialogs, browser, menus, questions) against a window that the host closes, again
# in an AddressSanitizer build.
if [[ ! -f build-asan/CMakeCache.txt ]]; then
    cmake -S . -B build-asan "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DTONQUIL_SANITIZER=address -DTONQUIL_BUILD_BENCH=OFF
fi
cmake --build build-asan -j "$jobs" --target tonquil_gui_tests
export ASAN_OPTIONS="detect_leaks=0 halt_on_error=1"
(cd build-asan && ../scripts/with-xvfb.sh ctest -j "$jobs" --output-on-failure -L gui -R 'Lifetimes|GoingWith|OwnedCallOut')
