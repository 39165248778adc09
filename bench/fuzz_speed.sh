#!/usr/bin/env bash
# Inputs per second of each libFuzzer target of a clang build. Each target runs twice from its seed corpus
# into an empty scratch corpus: once for the seeds alone and once for a fixed number of inputs. The
# difference in inputs over the difference in CPU time (user and system, which a busy machine changes less
# than the wall time) is the rate of the fuzzing loop, without the start-up that every run pays once.
# Usage: bench/fuzz_speed.sh [build folder] [inputs] [target name ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/test}" && pwd)"
runs="${2:-2000}"
shift $(($# > 2 ? 2 : $#))
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The environment CTest gives the target (its ENVIRONMENT property), one VAR=value a line.
test_environment() {
    sed -n "s/^set_tests_properties(\[=\[fuzz_$1\]=\].* ENVIRONMENT \"\([^\"]*\)\".*/\1/p" \
        "$build/tests/fuzz/CTestTestfile.cmake" | tr ';' '\n'
}

# The libFuzzer options CTest gives the target beyond its runs and memory limit (such as -entropic=0).
test_options() {
    sed -n "s/^add_test(\[=\[fuzz_$1\]=\] \(.*\))$/\1/p" "$build/tests/fuzz/CTestTestfile.cmake" |
        grep -o '"-[^"]*"' | tr -d '"' | grep -v -e '^-runs=' -e '^-rss_limit_mb=' || true
}

# Runs program for n inputs; prints the inputs it ran and its CPU seconds.
measure() {
    local program="$1" name="$2" n="$3"
    rm -rf "${scratch:?}/corpus" && mkdir -p "$scratch/corpus"
    local -a environment options
    mapfile -t environment < <(test_environment "$name")
    mapfile -t options < <(test_options "$name")
    # From the scratch folder, as CTest runs them from the build's: some targets write files where they run.
    if ! cd "$scratch" || ! env "${environment[@]}" /usr/bin/time -f '%U %S' -o "$scratch/time" "$program" -runs="$n" -rss_limit_mb=2048 \
        "${options[@]}" -print_final_stats=1 "$scratch/corpus" "$root/tests/fuzz/corpus/$name" >"$scratch/log" 2>&1; then
        return 1
    fi
    local units
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/log")
    awk -v r="$units" '{ print r, $1 + $2 }' "$scratch/time"
}

if [ $# -eq 0 ]; then
    set -- $(cd "$root/tests/fuzz" && find . -path ./corpus -prune -o -path ./support -prune \
        -o -name '*.cpp' -printf '%f\n' | sed -e 's/\.cpp$//' -e '/^replay_main$/d' | sort)
fi
printf '%-24s %8s %12s %12s\n' target inputs 'start-up s' 'inputs/s'
for name in "$@"; do
    program="$build/tests/fuzz/fuzz_$name"
    if [ ! -x "$program" ]; then
        printf '%-24s %s\n' "$name" 'not built'
        continue
    fi
    if ! seeds=$(measure "$program" "$name" 1) || ! full=$(measure "$program" "$name" "$runs"); then
        printf '%-24s failed:\n' "$name"
        tail -5 "$scratch/log"
        continue
    fi
    echo "$name $seeds $full" | awk '{
        inputs = $4 - $2; cpu = $5 - $3
        printf "%-24s %8d %12.2f %12.0f\n", $1, inputs, $3, inputs / (cpu > 0.01 ? cpu : 0.01) }'
done
