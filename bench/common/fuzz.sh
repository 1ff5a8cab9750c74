# The common part of the fuzz scripts, sourced by them:
#   source "$here/../common/fuzz.sh" NAME SECONDS SEEDS... -- [libFuzzer options...]
# Builds the fuzzer fuzz_NAME from the project's own targets (bench/Fuzzers.cmake)
# in a clang build folder with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (ZORBEL_SANITIZE=fuzz): $ZORBEL_FUZZ_DIR or
# build-fuzz, its subfolder build. Then fuzzes in two passes:
#   - for SECONDS on the corpus folder NAME/corpus, which starts from the
#     committed SEEDS (folders, read and never written, or files, copied
#     into the corpus) and keeps what the fuzzer adds;
#   - then for a tenth as long (at least 10 s) on NAME/large, which starts
#     from the large seeds that fuzz_seeds makes anew in NAME/made with the
#     program's own writers, and keeps what grows from them.
# A large seed costs a run tens of times what a small input costs, and what
# grows from it is as large: in one corpus with the small inputs, it took
# most of the runs (a tenth of them or less were left for the rest) and
# mostly for no new path. Apart, the first pass makes the runs it makes from
# the committed seeds alone, and the large shapes are still fuzzed.
# In both, length control is off (-len_control=0): inputs may grow to the
# script's -max_len at once, as the large shapes of a format need. The options (the script's, then the caller's) come after the
# defaults and override them, in both passes. Leak detection stays
# on; fontconfig's allocations kept to the end are left out (the test
# programs' suppressions, tests/support/SanitizerOptions.cpp). A finding is
# written to NAME/ (crash-*, leak-*, timeout-*); copy it into the harness's
# seeds folder once it is fixed, so the tests replay it.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
name="$1"
seconds="$2"
shift 2
base="${ZORBEL_FUZZ_DIR:-$root/build-fuzz}"
work="$base/$name"
mkdir -p "$work/corpus" "$work/large"
seeds=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    if [ -d "$1" ]; then
        seeds+=("$1")
    else
        cp "$1" "$work/corpus/"
    fi
    shift
done
[ $# -gt 0 ] && shift
options=("$@")
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ ZORBEL_BUILD_DIR="$base/build" ZORBEL_TARGET="fuzz_$name" ZORBEL_JOBS="${ZORBEL_JOBS:-3}" \
    "$root/scripts/build" -DZORBEL_SANITIZE=fuzz -DZORBEL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
# A small quarantine and short allocation stacks keep ASan's own
# bookkeeping from growing towards the memory limit over long runs.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64:malloc_context_size=8}"
export QT_QPA_PLATFORM=offscreen
"$base/build/fuzz_seeds" "$work/made" "$name"
cd "$work"
fuzz() {
    "$base/build/fuzz_$name" -max_total_time="$1" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -len_control=0 -artifact_prefix="$work/" "${options[@]}" "${@:2}"
}
fuzz "$seconds" "$work/corpus" "${seeds[@]}"
echo "== the large seeds made by fuzz_seeds"
fuzz "$(( seconds / 10 > 10 ? seconds / 10 : 10 ))" "$work/large" "$work/made/$name"
