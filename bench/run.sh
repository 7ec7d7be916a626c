#!/usr/bin/env bash
# The benchmark (`make bench`): builds tvq in Release, prepares the corpora
# under bench/out/, times tvq beside the floor programs (bench/floor/: the
# least work a check or a fix must do) and its peers with hyperfine in one run,
# measures peak memory, runs the micro-benchmarks and prints a table of ratios,
# led by tvq's ratio to the floors and the goal for each.
#
# Only ratios between figures of the same run count: these machines are noisy.
# Progress goes to standard error, the tables to standard output; raw results
# (hyperfine JSON, logs, tvq reports) stay in bench/out/.
#
# Environment: JOBS (build parallelism, default 4), TVQ (path of the tvq binary,
# default build-release/tvq), PEER_TIMEOUT (seconds one run of a slow peer may
# take, default 120), PEER_BUDGET (seconds of timed runs per slow peer, default 12).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
out=$repo/bench/out
build=$repo/build-release
corpora=$out/corpora
work=$out/work
results=$out/results
logs=$out/logs
jobs=${JOBS:-4}
peer_timeout=${PEER_TIMEOUT:-120}
peer_budget=${PEER_BUDGET:-12}
year=$(date +%Y)
owner="Bench Corp"
started=$(date +%s)

log() { printf '[bench %3ds] %s\n' "$(($(date +%s) - started))" "$*" >&2; }
q() { printf '%q' "$1"; }

# ---------------------------------------------------------------- tools, build
bash "$repo/scripts/install-deps.sh" --bench
mkdir -p "$corpora" "$work" "$logs"
rm -rf "$results"
mkdir -p "$results"

log "building Release into build-release/ (log: bench/out/logs/build.log)"
if ! { cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVQ_BUILD_TESTS=OFF &&
       cmake --build "$build" -j "$jobs"; } >"$logs/build.log" 2>&1; then
  tail -n 40 "$logs/build.log" >&2
  log "the Release build failed; see bench/out/logs/build.log"
  exit 1
fi
tvq=${TVQ:-$build/tvq}
check_floor=$build/bench/tvq_check_floor
fix_floor=$build/bench/tvq_fix_floor

# ---------------------------------------------------------------- corpora
# Each corpus is rebuilt only when its stamp (what it was made from) changed.
stamp_matches() { [ -f "$corpora/$1.stamp" ] && [ "$(cat "$corpora/$1.stamp")" = "$2" ]; }
write_stamp() { printf '%s' "$2" >"$corpora/$1.stamp"; }

notice_text='# This file is part of the benchmark corpus.
# Licensed under the terms found in the LICENSE file.
'
real_config() { # languages (TOML array body)
  printf 'owner = "%s"\nstarting-year = 2015\nlicense-notice = "NOTICE.txt"\nlanguages = [%s]\npaths = ["."]\n' \
    "$owner" "$1"
}
all_languages='"python", "javascript", "typescript", "rust", "go", "swift", "bash", "c", "cpp"'

# A copy of a system tree (symbolic links kept as links, __pycache__ left out),
# with a .tvq.toml that uses a custom notice file.
copy_tree() { # name source languages
  local name=$1 src=$2 config key
  config=$(real_config "$3")
  key="copy-v1 $src $(find "$src" -path '*/__pycache__' -prune -o -print | wc -l) $(printf '%s%s' "$config" "$notice_text" | md5sum)"
  if stamp_matches "$name" "$key"; then
    log "corpus $name: reused"
    return
  fi
  log "corpus $name: copying $src"
  rm -rf "${corpora:?}/$name" "$corpora/$name.stamp"
  mkdir -p "$corpora/$name"
  tar -C "$src" --exclude=__pycache__ -cf - . | tar -C "$corpora/$name" -xf -
  printf '%s' "$config" >"$corpora/$name/.tvq.toml"
  printf '%s' "$notice_text" >"$corpora/$name/NOTICE.txt"
  write_stamp "$name" "$key"
}

generate() { # name mode files
  local name=$1 key
  key="gen-v1 $2 $3 $year $(md5sum <"$repo/bench/make_corpus.py")"
  if stamp_matches "$name" "$key"; then
    log "corpus $name: reused"
    return
  fi
  log "corpus $name: generating $3 files"
  rm -f "$corpora/$name.stamp"
  python3 "$repo/bench/make_corpus.py" "$2" "$corpora/$name" --files "$3" --year "$year"
  write_stamp "$name" "$key"
}

python_dir=$(for d in /usr/lib/python3.*; do [ -f "$d/os.py" ] && echo "$d"; done | sort -V | tail -n 1 || true)
copy_tree usr-include /usr/include "$all_languages"
if [ -n "$python_dir" ]; then
  copy_tree python-stdlib "$python_dir" '"python"'
else
  log "WARNING: no Python standard library found under /usr/lib/python3.*"
fi
generate generated-20k mixed 20000
generate generated-100k mixed 100000
generate fix-pristine stale 1800

# The one-file project of the start-up timing; cheap and always rewritten.
one_file_project() { # dir years
  rm -rf "$1"
  mkdir -p "$1"
  printf 'owner = "%s"\nstarting-year = 2015\n' "$owner" >"$1/.tvq.toml"
  printf 'MIT License\n' >"$1/LICENSE"
  printf '# Copyright (C) %s, %s.\n\n# This program is licensed under the MIT License.\n# See LICENSE or go to <https://opensource.org/licenses/MIT> for full license details.\n\nprint("hello")\n' \
    "$2" "$owner" >"$1/main.py"
}
one_file_project "$corpora/one-file" "2015-$year"

describe() { # section corpus-folder text
  local files mib
  files=$(find "$corpora/$2" -type f | wc -l)
  mib=$(find "$corpora/$2" -type f -printf '%s\n' | awk '{s += $1} END {printf "%.0f", s / 1048576}')
  printf '%s\t%s files, %s MiB, %s\n' "$1" "$files" "$mib" "$3" >>"$results/corpora.tsv"
}
describe usr-include usr-include "copy of /usr/include, custom notice, all nine languages"
[ -z "$python_dir" ] || describe python-stdlib python-stdlib "copy of $python_dir without __pycache__, custom notice, python"
describe generated-20k generated-20k "9 languages, correct/stale/broken headers, license MIT"
describe generated-100k generated-100k "the same mix, five times as many files (floor, rg and tvq only)"
describe fix-1800 fix-pristine "every file with a stale end year, restored before each timed run"
printf 'start-up\tone-file project (main.py with a correct header), tvq run with --license MIT\n' >>"$results/corpora.tsv"

# A freshly written corpus is still being written back to disk for a while;
# that must not land in the timed runs.
log "flushing the corpora to disk"
sync

# ---------------------------------------------------------------- timing
row() { printf '%s\t%s\t%s\t%s\t%s\n' "$@" >>"$results/rows.tsv"; }

# hf SECTION KEY LABEL DIR NOTE HYPERFINE-ARGS...: one hyperfine run of one command, in DIR.
hf() {
  local section=$1 key=$2 label=$3 dir=$4 note=$5
  shift 5
  local json=$results/$section-$key.json
  log "$section: $label"
  if (cd "$dir" && hyperfine --style basic --export-json "$json" "$@") >>"$logs/hyperfine.log" 2>&1; then
    row "$section" "$key" "$label" "$json" "$note"
  else
    row "$section" "$key" "$label" "n/a: hyperfine failed (bench/out/logs/hyperfine.log)" "$note"
  fi
}

# Fast commands: warm-up runs, then at least 10 runs and 3 seconds.
fast_runs=(-N -i --warmup 3 --min-runs 10)
fast() { # section key label dir command [note]
  hf "$1" "$2" "$3" "$4" "${6:-}" "${fast_runs[@]}" "$5"
}

# Slow peers: one probe run, bounded by PEER_TIMEOUT, which also warms the
# cache; then as many hyperfine runs (1 to 5) as fit in PEER_BUDGET seconds.
# A peer whose probe alone exceeds the budget keeps the probe as its one run.
slow() { # section key label dir command [note]
  local section=$1 key=$2 label=$3 dir=$4 cmd=$5 note=${6:-} t0 t1 rc=0 runs json
  log "$section: $label (probe)"
  t0=$(date +%s%N)
  (cd "$dir" && eval "timeout $peer_timeout $cmd") >/dev/null 2>&1 || rc=$?
  t1=$(date +%s%N)
  if [ "$rc" -eq 124 ]; then
    row "$section" "$key" "$label" "n/a: one run took over $peer_timeout s (not timed)" "$note"
    return
  fi
  runs=$(( peer_budget * 1000000000 / (t1 - t0 + 1) ))
  if [ "$runs" -lt 1 ]; then
    json=$results/$section-$key.json
    printf '{"results": [{"command": "%s", "mean": %s, "median": %s, "stddev": null, "times": [%s], "exit_codes": [%s]}]}\n' \
      "$cmd" "$(( (t1 - t0) / 1000 ))e-6" "$(( (t1 - t0) / 1000 ))e-6" "$(( (t1 - t0) / 1000 ))e-6" "$rc" >"$json"
    row "$section" "$key" "$label" "$json" "${note:+$note; }1 run, timed by the script: slow peer"
    return
  fi
  [ "$runs" -gt 5 ] && runs=5
  [ "$runs" -lt 5 ] && note="${note:+$note; }$runs runs: slow peer"
  hf "$section" "$key" "$label" "$dir" "$note" -N -i --runs "$runs" "$cmd"
}

tvq_q=$(q "$tvq")
check_floor_q=$(q "$check_floor")
fix_floor_q=$(q "$fix_floor")
# reuse walks up to the enclosing git repository unless told not to.
export GIT_CEILING_DIRECTORIES=$corpora

# built SECTION KEY LABEL DIR HYPERFINE-ARGS...: hf for tvq and the floors.
built() { hf "$1" "$2" "$3" "$4" "" "${@:5}"; }
# The 100,000-file corpus takes seconds per run: fewer runs, and no peers
# beyond rg.
large_runs=(-N -i --warmup 1 --runs 5)

# The languages of a corpus's .tvq.toml, as the floors take them.
floor_languages() { # section
  if [ "$1" = python-stdlib ]; then echo python; else echo python,javascript,typescript,rust,go,swift,bash,c,cpp; fi
}

# The floor leads each block: the report's 'x first' column is then the ratio
# to it.
check_corpus() { # section [large]
  local section=$1 dir=$corpora/$1 floor_label="check floor (walk by entry type, read on 4 threads)"
  local floor_cmd
  floor_cmd="$check_floor_q --languages $(floor_languages "$1")"
  if [ "${2:-}" = large ]; then
    built "$section" floor "$floor_label" "$dir" "${large_runs[@]}" "$floor_cmd"
    hf "$section" rg "rg -l Copyright" "$dir" "" "${large_runs[@]}" "rg -l Copyright"
    built "$section" tvq_check "tvq check" "$dir" "${large_runs[@]}" "$tvq_q check"
    return
  fi
  built "$section" floor "$floor_label" "$dir" "${fast_runs[@]}" "$floor_cmd"
  fast "$section" rg "rg -l Copyright" "$dir" "rg -l Copyright"
  built "$section" tvq_check "tvq check" "$dir" "${fast_runs[@]}" "$tvq_q check"
  built "$section" tvq_json "tvq check --output-format json" "$dir" "${fast_runs[@]}" "$tvq_q check --output-format json"
  slow "$section" reuse "reuse lint" "$dir" "reuse --root . lint"
  slow "$section" cu_test "copyright-update --test --recursive ." "$dir" "copyright-update --test --recursive ."
}

check_corpus usr-include
[ -z "$python_dir" ] || check_corpus python-stdlib
check_corpus generated-20k
check_corpus generated-100k large

# fix: a fresh copy of the stale corpus before every run (untimed), flushed to
# disk so that the copy's own writes do not land in the timed run.
fixdir=$work/fix-1800
mkdir -p "$fixdir"
restore="find $(q "$fixdir") -mindepth 1 -delete && cp -a $(q "$corpora/fix-pristine")/. $(q "$fixdir")/ && sync"
eval "$restore"
# A fix's time is mostly flushes to a disk that other work shares, and swings
# from minute to minute; so the fixers take turns, run after run, each after
# the restore, and a change of load falls on all of them alike. One warm-up
# round, then 7 timed ones; each command's times go to SECTION-KEY.times.
take_turns() { # section prepare dir (key label command)...
  local section=$1 prepare=$2 dir=$3 round k t0 t1 rc
  shift 3
  local -a keys=() labels=() commands=()
  while [ $# -ge 3 ]; do keys+=("$1"); labels+=("$2"); commands+=("$3"); shift 3; done
  log "$section: ${labels[*]} (taking turns)"
  for round in 0 1 2 3 4 5 6 7; do
    for k in "${!keys[@]}"; do
      eval "$prepare"
      rc=0
      t0=$(date +%s%N)
      (cd "$dir" && eval "${commands[$k]}") >/dev/null 2>&1 || rc=$?
      t1=$(date +%s%N)
      [ "$round" -eq 0 ] || printf '%s %s\n' "$((t1 - t0))" "$rc" >>"$results/$section-${keys[$k]}.times"
    done
  done
  for k in "${!keys[@]}"; do
    row "$section" "${keys[$k]}" "${labels[$k]}" "$results/$section-${keys[$k]}.times" "runs taking turns"
  done
}
cu_fix=(cu_fix "copyright-update --recursive . (rewrite)" "copyright-update --recursive .")
take_turns fix-1800 "$restore" "$fixdir" floor "fix floor (read, write, flush, rename on 4 threads)" "$fix_floor_q" \
  tvq_fix "tvq fix" "$tvq_q fix" "${cu_fix[@]}"

built start-up tvq_version "tvq --version" "$corpora/one-file" -N --warmup 10 --min-runs 50 "$tvq_q --version"
built start-up tvq_one "tvq check --license MIT (1 file)" "$corpora/one-file" -N -i --warmup 10 --min-runs 50 \
  "$tvq_q check --license MIT"

# ---------------------------------------------------------------- memory
rss() { # label files dir command...: files, when not empty, is how many files the command reads
  local label=$1 files=$2 dir=$3 kib
  shift 3
  log "peak memory: $label"
  if (cd "$dir" && /usr/bin/time -v -o "$results/time-v.txt" "$@" >/dev/null 2>&1) ||
     grep -q 'Exit status: 1$' "$results/time-v.txt"; then
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$results/time-v.txt")
    printf '%s\t%s\t%s\n' "$label" "$kib" "$files" >>"$results/rss.tsv"
  else
    printf '%s\tn/a: the command failed\n' "$label" >>"$results/rss.tsv"
  fi
}
for section in usr-include python-stdlib generated-20k generated-100k; do
  [ -d "$corpora/$section" ] || continue
  # The floor's count of the files it read is the count of tvq's files.
  files=$(cd "$corpora/$section" && "$check_floor" --languages "$(floor_languages "$section")" 2>/dev/null |
    awk '{print $1}') || files=""
  printf '%s\t%s\n' "$section" "$files" >>"$results/floor-files.tsv"
  rss "tvq check, $section" "$files" "$corpora/$section" "$tvq" check
done
eval "$restore"
rss "tvq fix, fix-1800" "" "$fixdir" "$tvq" fix
rss "rg -l Copyright, usr-include (reference)" "" "$corpora/usr-include" rg -l Copyright
rss "reuse lint, usr-include (reference)" "" "$corpora/usr-include" reuse --root . lint
rss "copyright-update --test, usr-include (reference)" "" "$corpora/usr-include" copyright-update --test --recursive .
rm -f "$results/time-v.txt"

# ---------------------------------------------------------------- tvq findings
for section in usr-include generated-20k; do
  (cd "$corpora/$section" && "$tvq" check --output-format json >"$results/$section-report.json" 2>/dev/null) || true
done
printf 'generated-20k\t%s\t%s\n' "$corpora/generated-20k.manifest.json" "$results/generated-20k-report.json" \
  >>"$results/findings.tsv"
eval "$restore"
(cd "$fixdir" && "$tvq" fix >/dev/null 2>&1 || true
 "$tvq" check --output-format json >"$results/fix-1800-after-fix.json" 2>/dev/null) || true
printf '%s\n' '{"expected_codes": {}}' >"$results/fix-1800-after-fix.expected.json"
printf 'fix-1800 (check after fix: nothing left)\t%s\t%s\n' "$results/fix-1800-after-fix.expected.json" \
  "$results/fix-1800-after-fix.json" >>"$results/findings.tsv"

# ---------------------------------------------------------------- micro-benchmarks
micro=$build/bench/tvq_microbench
if [ -x "$micro" ]; then
  log "micro-benchmarks"
  "$micro" --benchmark_min_time=0.2 --benchmark_out="$results/micro.json" --benchmark_out_format=json \
    >"$results/micro.txt" 2>"$logs/micro.log" || echo "(the micro-benchmarks failed; see bench/out/logs/micro.log)" >>"$results/micro.txt"
else
  echo "n/a: build-release/bench/tvq_microbench was not built" >"$results/micro.txt"
fi

# ---------------------------------------------------------------- report
log "done in $(($(date +%s) - started)) s"
echo "tessivar benchmark, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(nproc) CPUs, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(uname -sr)"
echo "peers: hyperfine $(dpkg-query -W -f='${Version}' hyperfine), ripgrep $(dpkg-query -W -f='${Version}' ripgrep)," \
     "reuse $(dpkg-query -W -f='${Version}' reuse), copyright-update $(dpkg-query -W -f='${Version}' copyright-update)"
echo "tvq: $("$tvq" --version)"
echo
python3 "$repo/bench/report.py" "$results"
echo
echo "Micro-benchmarks (build-release/bench/tvq_microbench)"
cat "$results/micro.txt"
echo
echo "Raw results: bench/out/results/ (hyperfine JSON), logs: bench/out/logs/"
