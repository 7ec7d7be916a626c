#!/usr/bin/env bash
# Shows tvq on the bundled example project: `check` in place, then `fix` on a
# scratch copy. Exits 0 when the tool behaved as expected.
set -uo pipefail
tvq=$(realpath "${1:?usage: run-example.sh PATH_TO_TVQ}")
example=$(cd "$(dirname "$0")/../examples/project" && pwd)

echo "== tvq check (examples/project)"
(cd "$example" && "$tvq" check 2>&1)
code=$?
echo "== exit code $code (1: findings, as expected)"
[ "$code" -eq 1 ] || { echo "unexpected exit code" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$example/." "$scratch/"
echo
echo "== tvq fix (on a scratch copy)"
(cd "$scratch" && "$tvq" fix 2>&1)
echo "== exit code $? (1: the findings fix cannot repair remain)"
out=$(cd "$scratch" && "$tvq" check --output-format json)
echo
echo "== tvq check --output-format json, after the fix"
echo "$out"
for expected in '"path":"src/no_header.py","line":1,"column":1,"code":"TVQ001"' \
                '"path":"src/wrong_owner.rs","line":1,"column":1,"code":"TVQ002"'; do
  grep -qF "$expected" <<<"$out" || { echo "missing expected finding: $expected" >&2; exit 1; }
done
if grep -qF '"TVQ004"' <<<"$out"; then echo "a stale year survived the fix" >&2; exit 1; fi
echo
echo "example run: OK"
