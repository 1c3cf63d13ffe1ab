#!/bin/sh
# The native tooling build in build-native (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer), apart from the cross build.
#   native.sh test           the whole Linux plug-in built with the sanitizers
#                            (build-linux-asan) under its host-level suites,
#                            the reader's tests under the sanitizers, the
#                            thread cases under ThreadSanitizer
#                            (build-linux-tsan) and a short run of every
#                            fuzz target
#   native.sh fuzz SECONDS   every fuzz target for SECONDS, all at once
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-native"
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
    targets=$(cd "$build" && ls *_fuzzer | sed 's/_fuzzer$//')
    for name in $targets; do
        sh "$here/fuzz/run.sh" "$build/${name}_fuzzer" "$name" "$seconds" "$build/fuzz" >"$build/fuzz-$name.out" 2>&1 &
    done
    status=0
    wait || true
    total=0
    for name in $targets; do
        cat "$build/fuzz-$name.out"
        tail -n 1 "$build/fuzz-$name.out" | grep -q "no finding" || status=1
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz/$name/fuzz.log")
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
