#!/usr/bin/env bash
# Sanitizer builds for continuous integration:
#   asan  the whole test suite built with AddressSanitizer and
#         UndefinedBehaviorSanitizer (folder build-asan);
#   tsan  the tests that run work on several threads or drive whole runs
#         (parallel passes, guarded reader and replace, per-file work, run
#         command, end to end, killed repairs), built with ThreadSanitizer
#         (folder build-tsan).
# Each stage configures, builds with Ninja and prints CTest's summary; both
# stages run even when the first fails, and the exit code is non-zero when
# either did.
#
#   scripts/ci-sanitizers.sh           both stages
#   scripts/ci-sanitizers.sh asan      one stage
#
# Environment: JOBS (parallel build and test jobs, default: all processors);
# ASAN_OPTIONS, UBSAN_OPTIONS and TSAN_OPTIONS replace the strict defaults
# below when set.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(asan tsan)

# A sanitizer finding ends the process with an abort, so that no exit code
# the program itself gives can hide it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:abort_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:second_deadlock_stack=1}

tsan_tests='ParallelMap|Guarded|FlushDirectories|PerFileWork|RunCommand|CheckE2E|FixE2E|AccessE2E|KilledFix|HostileE2E'

# -O1 keeps the sanitized code fast enough to test and quick to compile;
# -g1 gives line numbers in reports.
configure() {  # folder sanitizer
  cmake -S . -B "$1" -G Ninja -DTVQ_SANITIZE="$2" -DTVQ_BUILD_TESTS=ON -DTVQ_BUILD_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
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
      echo "== ThreadSanitizer: /$tsan_tests/ (build-tsan)"
      # Only the programs and the test executables that hold those tests.
      configure build-tsan thread &&
        cmake --build build-tsan -j "$jobs" --target tvq tessivar tvq_run_tests tvq_e2e_tests &&
        (cd build-tsan && ctest -j "$jobs" --output-on-failure -R "$tsan_tests")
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

failed=0
for stage in "${stages[@]}"; do
  run_stage "$stage" || failed=1
done
exit $failed
