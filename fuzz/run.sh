#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan+UBSan) into build-fuzz/ and
# runs them.
#
#   fuzz/run.sh TARGET [SECONDS]   fuzz one target (default 30 s)
#   fuzz/run.sh all [SECONDS]      fuzz every target in turn, SECONDS each
#   fuzz/run.sh list               name the targets
#
# A target NAME is fuzz/NAME_fuzz.cpp; its seeds are fuzz/corpus/NAME/, its
# reproducers fuzz/regressions/NAME/ and its dictionary, if any, fuzz/NAME.dict.
# Every reproducer is replayed first; then the target runs on a scratch copy
# of its seeds, so the committed corpus stays small.
#
# Environment:
#   FUZZ_CORPUS=DIR   fuzz into DIR instead of a scratch copy, and keep it
#                     (one target only; the seeds are copied in first)
#   FUZZ_FLAGS="..."  further libFuzzer flags, e.g. "-fork=2" or "-max_len=65536"
#   FUZZ_BUILD_JOBS   parallel build jobs (default 4)
#   CI=true           compiler warnings are errors
#
# Exits non-zero when a target crashes, hangs (over 10 s on one input), runs
# out of memory, leaks or breaks one of its properties; the input that did it
# is kept under build-fuzz/artifacts/NAME/.
set -euo pipefail

cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz

all_targets() {
  local f
  for f in fuzz/*_fuzz.cpp; do
    f=${f#fuzz/}
    echo "${f%_fuzz.cpp}"
  done
}

usage() {
  echo "usage: $0 TARGET|all|list [SECONDS]   (targets: $(all_targets | tr '\n' ' '))" >&2
  exit 2
}

[ $# -ge 1 ] && [ $# -le 2 ] || usage
what=${1%_fuzz}
seconds=${2:-30}
[[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage

if [ "$what" = list ]; then
  all_targets
  exit 0
elif [ "$what" = all ]; then
  mapfile -t targets < <(all_targets)
  if [ -n "${FUZZ_CORPUS:-}" ]; then
    echo "FUZZ_CORPUS names the corpus of one target; run the targets one by one" >&2
    exit 2
  fi
elif [ -f "fuzz/${what}_fuzz.cpp" ]; then
  targets=("$what")
else
  usage
fi

bash scripts/install-deps.sh --fuzz
# With CI=true (continuous integration) compiler warnings are errors.
werror=OFF
[ "${CI:-}" = true ] && werror=ON
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTVQ_FUZZ=ON -DTVQ_WERROR="$werror" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; echo "configure failed (log: build-fuzz/configure.log)" >&2; exit 1; }
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]/%/_fuzz}"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}

# Fuzzes one target; the status is libFuzzer's.
fuzz_one() {
  local name=$1 bin=$build/fuzz/$1_fuzz
  local artifacts=$build/artifacts/$name
  mkdir -p "$artifacts"

  local regressions=()
  if [ -d "fuzz/regressions/$name" ]; then
    mapfile -t regressions < <(find "fuzz/regressions/$name" -type f ! -name '*.md' | sort)
  fi
  if [ ${#regressions[@]} -gt 0 ]; then
    echo "== $name: replaying ${#regressions[@]} reproducer(s)"
    "$bin" "${regressions[@]}" >"$artifacts/regressions.log" 2>&1 || {
      cat "$artifacts/regressions.log" >&2
      echo "== $name: a reproducer fails again" >&2
      return 1
    }
  fi

  local corpus scratch=
  if [ -n "${FUZZ_CORPUS:-}" ]; then
    corpus=$FUZZ_CORPUS
    mkdir -p "$corpus"
  else
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/tvq-fuzz-$name.XXXXXX")
    corpus=$scratch
  fi
  cp -n "fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true

  local flags=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
               -artifact_prefix="$artifacts/")
  [ -f "fuzz/$name.dict" ] && flags+=(-dict="fuzz/$name.dict")
  # shellcheck disable=SC2206
  flags+=(${FUZZ_FLAGS:-})

  echo "== $name: fuzzing for $seconds s"
  local status
  set +e
  "$bin" "${flags[@]}" "$corpus" 2>&1 | tee "$artifacts/last-run.log" |
    grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|==[0-9]+==|\*\*\*|SUMMARY|Test unit written|stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb))'
  status=${PIPESTATUS[0]}
  set -e
  echo "== $name: corpus now $(find "$corpus" -type f | wc -l) inputs; full log in $artifacts/last-run.log"
  [ -n "$scratch" ] && rm -rf "$scratch"
  if [ "$status" -ne 0 ]; then
    echo "== $name: FAILED (status $status); the input is under $artifacts/" >&2
  fi
  return "$status"
}

failed=()
for t in "${targets[@]}"; do
  fuzz_one "$t" || failed+=("$t")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz targets passed: ${targets[*]}"
