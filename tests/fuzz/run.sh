#!/usr/bin/env bash
# Builds the loader's fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), replays the seed corpus, then fuzzes.
#
#   tests/fuzz/run.sh SECONDS          fuzz for SECONDS; fail if it cannot be built
#   tests/fuzz/run.sh --smoke SECONDS  the same, but skip with a message when
#                                      clang's fuzzer runtime is missing and
#                                      cannot be installed (machines without apt)
#
# FUZZ_JOBS (default 1) runs that many fuzzing processes side by side.
# New inputs go to build/fuzz/corpus, crashes to build/fuzz/artifacts.
set -euo pipefail

smoke=0
if [[ "${1:-}" == "--smoke" ]]; then
    smoke=1
    shift
fi
seconds="${1:-300}"
jobs="${FUZZ_JOBS:-1}"

root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build/fuzz"
mkdir -p "$out/corpus" "$out/artifacts"

give_up() {
    if [[ $smoke == 1 ]]; then
        echo "fuzz smoke skipped: $1"
        exit 0
    fi
    echo "fuzz: $1" >&2
    exit 1
}

find_clang() {
    for c in clang++-14 clang++; do
        if command -v "$c" >/dev/null 2>&1; then
            echo "$c"
            return 0
        fi
    done
    return 1
}

# Whether this clang can link a libFuzzer binary with both sanitizers.
fuzzer_links() {
    local probe="$out/probe"
    printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
        'extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }' >"$probe.cpp"
    "$1" -fsanitize=fuzzer,address,undefined "$probe.cpp" -o "$probe" >/dev/null 2>&1
}

cxx="$(find_clang || true)"
if [[ -z "$cxx" ]] || ! fuzzer_links "$cxx"; then
    # The fuzzer runtime ships apart from the compiler on Debian.
    if command -v apt-get >/dev/null 2>&1 && [[ $(id -u) == 0 ]]; then
        echo "fuzz: installing clang's fuzzer runtime (libclang-rt-14-dev)"
        packages="libclang-rt-14-dev"
        [[ -z "$cxx" ]] && packages="clang-14 $packages"
        # shellcheck disable=SC2086
        if ! DEBIAN_FRONTEND=noninteractive apt-get install -y $packages >/dev/null 2>&1; then
            DEBIAN_FRONTEND=noninteractive apt-get update >/dev/null 2>&1 || true
            # shellcheck disable=SC2086
            DEBIAN_FRONTEND=noninteractive apt-get install -y $packages >/dev/null 2>&1 || true
        fi
        cxx="$(find_clang || true)"
    fi
    if [[ -z "$cxx" ]]; then give_up "no clang++ found and it could not be installed"; fi
    if ! fuzzer_links "$cxx"; then give_up "$cxx cannot link -fsanitize=fuzzer (libclang-rt-14-dev missing and not installable)"; fi
fi

binary="$out/load_data_fuzz"
sources=(
    "$root/tests/fuzz/load_data_fuzz.cpp"
    "$root"/formats/*.cpp
    "$root/numerics/arrays.cpp"
    "$root/numerics/run_time_error.cpp"
    "$root/numerics/thread_pool.cpp"
)
echo "fuzz: building $binary with $cxx"
"$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer -ffp-contract=off \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -I"$root" "${sources[@]}" -o "$binary"

# Inputs are kept small so that a run tries many of them; the limits turn
# an allocation the input cannot justify into a reported failure.
options=(
    -max_len=4096
    -rss_limit_mb=2048
    -malloc_limit_mb=256
    -timeout=10
    -dict="$root/tests/fuzz/load_data.dict"
    -artifact_prefix="$out/artifacts/"
    -print_final_stats=1
)
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "fuzz: replaying the seed corpus"
"$binary" "${options[@]}" "$root"/tests/fuzz/corpus/*

echo "fuzz: fuzzing for $seconds s"
fork=()
if [[ "$jobs" -gt 1 ]]; then fork=(-fork="$jobs"); fi
"$binary" "${options[@]}" "${fork[@]}" -max_total_time="$seconds" "$out/corpus" "$root/tests/fuzz/corpus"
echo "fuzz: no failure in $seconds s"
