#!/bin/sh
# Runs one fuzz target: first every committed regression input once, then
# coverage-guided fuzzing for SECONDS from the seed corpus. New inputs go to
# WORK/NAME/corpus, crashing ones to WORK/NAME/artifacts. The last line tells
# how many inputs ran, and how many a second, and names the build when BUILD
# is given.
#   run.sh FUZZER NAME SECONDS WORK [BUILD]
set -e
fuzzer=$1 name=$2 seconds=$3 work=$4
label=$name${5:+ ($5)}
here=$(cd "$(dirname "$0")" && pwd)
# The reader's longest tokens are 4,000 bytes (xml_document.h): an input a few
# hundred bytes longer reaches each limit and every piece of a piecewise read,
# and a longer one costs per byte and reaches no other limit, the read buffer
# (64 KiB) being out of reach either way.
case $name in
    reader) options="-dict=$here/markup.dict" longest=4400 ;;
    *) options="-dict=$here/attribute.dict" longest=128 ;;
esac
mkdir -p "$work/$name/corpus" "$work/$name/artifacts"

# Every input that once failed runs first, whole; each must pass.
set -- "$here/regressions/$name"/*
if [ -f "$1" ]; then
    "$fuzzer" $options "$@" >"$work/$name/regressions.log" 2>&1 ||
        { cat "$work/$name/regressions.log"; echo "fuzz $label: a regression input fails"; exit 1; }
fi

log="$work/$name/fuzz.log"
status=0
"$fuzzer" $options -max_len=$longest -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$name/artifacts/" "$work/$name/corpus" "$here/corpus/$name" >"$log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
if [ $status -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz $label: FAILED after ${runs:-?} executions; input in $work/$name/artifacts"
    exit $status
fi
echo "fuzz $label: ${runs:-0} executions in $seconds s, ${rate:-0} inputs per second, no finding"
