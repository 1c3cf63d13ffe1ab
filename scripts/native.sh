#!/bin/sh
# The native tooling build in build-native (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer), apart from the cross build.
#   native.sh test           the whole Linux plug-in built with the sanitizers
#                            (build-linux-asan) under its host-level suites,
#                            the reader's tests under the sanitizers, the
#                            thread cases under ThreadSanitizer
#                            (build-linux-tsan) and a short run of every
#                            fuzz target
#   native.sh fuzz SECONDS   every fuzz target for SECONDS, all at once, and
#                            beside them the reader's target built without
#                            the sanitizers (build-native-rate), whose
#                            inputs per second are the reader's rate
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-native"
# A build folder made from the native project where it lay before (an older
# checkout) is made again rather than refused by CMake.
if [ -f "$build/CMakeCache.txt" ] &&
   ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$here/tools/posix/native" "$build/CMakeCache.txt"; then
    rm -rf "$build"
fi
cmake -S "$here/tools/posix/native" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

case "$1" in
test)
    sanitized="$here/build-linux-asan"
    cmake -S "$here" -B "$sanitized" -DCMAKE_BUILD_TYPE=Debug -DVEXAL1_SANITIZE=ON >/dev/null
    cmake --build "$sanitized" -j"$(nproc)" >/dev/null
    # The tests load the shared object with dlopen; a leak or finding in it
    # fails the suite that drove it.
    (cd "$sanitized" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$here/scripts/quietly" ctest --output-on-failure -j2)
    # Values asked from a worker while the main thread lists and re-reads:
    # any data race ends the test.
    threaded="$here/build-linux-tsan"
    cmake -S "$here" -B "$threaded" -DCMAKE_BUILD_TYPE=Debug -DVEXAL1_SANITIZE_THREAD=ON >/dev/null
    cmake --build "$threaded" -j"$(nproc)" --target content_fields_threads_test >/dev/null
    (cd "$threaded" && TSAN_OPTIONS=halt_on_error=1 "$here/scripts/quietly" \
        ctest --output-on-failure -R '^content_fields_threads_test$')
    cd "$build" && ctest --output-on-failure -j3
    ;;
fuzz)
    seconds="${2:-600}"
    # The same reader target with the coverage instrumentation alone: the
    # sanitizers about halve its rate. It fuzzes too, against the same judges,
    # with a corpus of its own.
    rate="$here/build-native-rate"
    cmake -S "$here/tools/posix/native" -B "$rate" -DCMAKE_CXX_COMPILER=clang++ -DVEXAL1_NATIVE_SANITIZE=OFF >/dev/null
    cmake --build "$rate" -j"$(nproc)" --target reader_fuzzer >/dev/null
    targets=$(cd "$build" && ls *_fuzzer | sed 's/_fuzzer$//')
    for name in $targets; do
        sh "$here/fuzz/run.sh" "$build/${name}_fuzzer" "$name" "$seconds" "$build/fuzz" \
            "with AddressSanitizer and UndefinedBehaviorSanitizer" >"$build/fuzz-$name.out" 2>&1 &
    done
    sh "$here/fuzz/run.sh" "$rate/reader_fuzzer" reader "$seconds" "$rate/fuzz" \
        "without sanitizers, the rate" >"$rate/fuzz-reader.out" 2>&1 &
    status=0
    wait || true
    total=0
    for out in $(for name in $targets; do echo "$build/fuzz-$name.out"; done) "$rate/fuzz-reader.out"; do
        cat "$out"
        tail -n 1 "$out" | grep -q "no finding" || status=1
        log="$(dirname "$out")/fuzz/$(basename "$out" .out | sed 's/^fuzz-//')/fuzz.log"
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        total=$((total + ${runs:-0}))
    done
    echo "fuzz: $total executions in all"
    exit $status
    ;;
*)
    echo "usage: $0 test | fuzz SECONDS" >&2
    exit 2
    ;;
esac
