#!/usr/bin/env bash
# Sanitizer builds for continuous integration:
#   asan  the whole test suite built with AddressSanitizer and
#         UndefinedBehaviorSanitizer (folder build-asan);
#   tsan  the test suites that run work on several threads or drive whole
#         runs (parallel passes, the threaded walk of collection, guarded
#         reader and replace, run command, end to end, killed repairs),
#         built with ThreadSanitizer (folder build-tsan). A suite named
#         here that has no test fails the stage.
# Both are built with g++, warnings as errors. Each stage installs what is
# missing (scripts/install-deps.sh), configures (its output shown only when
# it fails), builds with Ninja and prints CTest's summary; both stages run
# even when the first fails, and the exit code is non-zero when either did.
#
#   scripts/ci-sanitizers.sh           both stages
#   scripts/ci-sanitizers.sh asan      one stage
#
# Environment: JOBS (parallel build and test jobs, default: all processors);
# ASAN_OPTIONS, UBSAN_OPTIONS and TSAN_OPTIONS replace the strict defaults
# below when set.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

jobs=${JOBS:-$(nproc)}
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(asan tsan)

# A sanitizer finding ends the process with an abort, so that no exit code
# the program itself gives can hide it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:second_deadlock_stack=1}

# The GoogleTest suites run under ThreadSanitizer, selected by exact name.
tsan_suites=(ParallelMap ParallelMapDeathTest Collect GuardedReader GuardedReplace FlushDirectories
             RunCommandFix CheckE2E FixE2E AccessE2E KilledFix HostileE2E)
tsan_filter="^($(IFS='|'; echo "${tsan_suites[*]}"))\\."

# -O1 keeps the sanitized code fast enough to test and quick to compile;
# -g1 gives line numbers in reports.
configure() {  # folder sanitizer
  mkdir -p "$1"
  cmake -S . -B "$1" -G Ninja -DTVQ_SANITIZE="$2" -DTVQ_BUILD_TESTS=ON -DTVQ_BUILD_BENCHMARKS=OFF \
    -DTVQ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    >"$1/configure.log" 2>&1 || { cat "$1/configure.log" >&2; return 1; }
}

# Fails, naming them, when one of the TSan suites has no test in the build.
check_tsan_suites() {
  local listed suite empty=()
  listed=$(cd build-tsan && ctest -N) || return 1
  for suite in "${tsan_suites[@]}"; do
    grep -qE "Test +#[0-9]+: $suite\." <<<"$listed" || empty+=("$suite")
  done
  if [ ${#empty[@]} -gt 0 ]; then
    echo "no test in the ThreadSanitizer suites: ${empty[*]}" >&2
    return 1
  fi
}

run_stage() {
  local start=$SECONDS
  case $1 in
    asan)
      echo "== AddressSanitizer + UndefinedBehaviorSanitizer: whole test suite (build-asan)"
      configure build-asan address &&
        cmake --build build-asan -j "$jobs" &&
        (cd build-asan && ctest -j "$jobs" --output-on-failure)
      ;;
    tsan)
      echo "== ThreadSanitizer: suites ${tsan_suites[*]} (build-tsan)"
      # Only the programs and the test executables that hold those suites.
      configure build-tsan thread &&
        cmake --build build-tsan -j "$jobs" --target tvq tessivar tvq_collect_tests tvq_guarded_io_tests tvq_run_tests tvq_e2e_tests &&
        check_tsan_suites &&
        (cd build-tsan && ctest -j "$jobs" --output-on-failure --no-tests=error -R "$tsan_filter")
      ;;
    *)
      echo "unknown stage: $1 (asan or tsan)" >&2
      return 2
      ;;
  esac
  local code=$?
  echo "== $1: exit code $code after $((SECONDS - start)) s"
  return $code
}

bash scripts/install-deps.sh || exit 1

failed=0
for stage in "${stages[@]}"; do
  run_stage "$stage" || failed=1
done
exit $failed
