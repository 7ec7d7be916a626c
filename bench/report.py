#!/usr/bin/env python3
"""Prints the benchmark tables from the results that bench/run.sh collected.

Input (all in the results folder):
  rows.tsv      section, key, label, hyperfine JSON file, times file or "n/a: reason", note
                (a times file, NAME.times, holds one run a line: nanoseconds, exit code)
                (the key "floor" marks the floor program of a section)
  rss.tsv       label, peak RSS in KiB or "n/a: reason", files read (may be empty)
  corpora.tsv   section, description
  findings.tsv  corpus, manifest file, tvq JSON report (sanity check of the findings)
  floor-files.tsv  section, how many files the check floor read; where
                SECTION-report.json (tvq's JSON report) exists, the two counts
                are compared: the floor must read the files tvq checks

Only ratios between timings of the same run are meaningful; absolute times are
shown for scale.
"""

import json
import os
import statistics
import sys

RSS_LIMIT_KIB = 64 * 1024

# The goals against the floor programs: (work, section, tvq's key, at most
# this many times the floor's time).
FLOOR_GOALS = [
    ("check, copy of /usr/include", "usr-include", "tvq_check", 1.3),
    ("check, 20,000 generated files", "generated-20k", "tvq_check", 1.3),
    ("check, 100,000 generated files", "generated-100k", "tvq_check", 1.3),
    ("fix, 1,800 stale years", "fix-1800", "tvq_fix", 1.1),
]
FLOOR_RSS_LABEL = "tvq check, generated-100k"
FLOOR_RSS_GOAL_MIB = 50


def read_tsv(path, width):
    rows = []
    if not os.path.exists(path):
        return rows
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            rows.append(parts + [""] * (width - len(parts)))
    return rows


def read_hyperfine(path):
    with open(path) as f:
        return json.load(f)["results"][0]


def read_times(path):
    """The runs that the script timed itself, in hyperfine's terms."""
    times, codes = [], []
    with open(path) as f:
        for line in f:
            ns, code = line.split()
            times.append(int(ns) / 1e9)
            codes.append(int(code))
    if not times:
        raise ValueError("no runs")
    return {"median": statistics.median(times), "mean": statistics.mean(times),
            "stddev": statistics.stdev(times) if len(times) > 1 else None,
            "times": times, "exit_codes": codes}


class Row:
    def __init__(self, section, key, label, source, note):
        self.section, self.key, self.label, self.note = section, key, label, note
        self.mean = self.sd = None
        self.runs = 0
        self.why = None
        self.exit_codes = set()
        if source.startswith("n/a"):
            self.why = source
            return
        try:
            result = read_times(source) if source.endswith(".times") else read_hyperfine(source)
        except (OSError, ValueError, KeyError, IndexError) as e:
            self.why = f"n/a: unreadable result ({e})"
            return
        # The median resists the occasional slow run on a shared machine.
        self.mean = result.get("median") or result["mean"]
        self.sd = result.get("stddev")
        self.runs = len(result.get("times") or [])
        self.exit_codes = set(result.get("exit_codes") or [])
        failed = self.exit_codes - {0, 1}
        if key.startswith("tvq") and failed:
            # A run that ends in a run error (2) or a crash measures nothing.
            self.mean = None
            self.why = f"n/a: tvq exited with {','.join(str(c) for c in sorted(failed))}, not 0 or 1"


def fmt_time(seconds):
    if seconds is None:
        return ""
    if seconds >= 1:
        return f"{seconds:.2f} s"
    return f"{seconds * 1000:.1f} ms"


def fmt_ratio(r):
    if r is None:
        return ""
    return f"{r:.2f}x" if r < 10 else f"{r:.1f}x"


def print_floor_table(mean, by_key, rss_rows):
    """tvq against the floor programs: one row per goal, with PASS or FAIL."""
    print("tvq against the floors (the least work a check or a fix must do; see bench/floor/)")
    print(f"  {'work':<44} {'tvq / floor':>24} {'goal':>10}")

    def line(work, shown, goal_text, ok):
        verdict = "n/a" if ok is None else ("PASS" if ok else "FAIL")
        print(f"  {work:<44} {shown:>24} {goal_text:>10}  {verdict}")

    for work, section, key, limit in FLOOR_GOALS:
        tvq, floor = mean(section, key), mean(section, "floor")
        if tvq is None or floor is None:
            missing = by_key.get((section, key if tvq is None else "floor"))
            line(work, "", f"<= {limit}x", None)
            print(f"      {missing.why if missing else 'n/a: not measured'}")
            continue
        r = tvq / floor
        line(work, f"{fmt_ratio(r)} ({fmt_time(tvq)} / {fmt_time(floor)})", f"<= {limit}x", r <= limit)

    work = "peak memory of check at 100,000 files"
    goal_text = f"<= {FLOOR_RSS_GOAL_MIB} MiB"
    found = [r for r in rss_rows if r[0] == FLOOR_RSS_LABEL]
    value, files = (found[0][1], found[0][2]) if found else ("n/a: not measured", "")
    if not value.isdigit():
        line(work, "", goal_text, None)
        print(f"      {value}")
        return
    mib = int(value) / 1024
    shown = f"{mib:.1f} MiB"
    if files.isdigit() and int(files) > 0:
        shown += f" ({int(value) * 1024 / int(files):.0f} B/file)"
    line(work, shown, goal_text, mib <= FLOOR_RSS_GOAL_MIB)


def print_same_files(results):
    """Whether the check floor read as many files as tvq checked."""
    rows = []
    for section, files in read_tsv(os.path.join(results, "floor-files.tsv"), 2):
        report_path = os.path.join(results, f"{section}-report.json")
        if not os.path.exists(report_path):
            continue
        try:
            with open(report_path) as f:
                checked = json.load(f)["checked"]
        except (OSError, ValueError, KeyError) as e:
            rows.append(f"  {section}: n/a ({e})")
            continue
        verdict = "same" if str(checked) == files else "DIFFERENT"
        rows.append(f"  {section}: tvq checked {checked}, the check floor read {files or '?'}: {verdict}")
    if rows:
        print()
        print("Files of the check floor against those tvq checks")
        print("\n".join(rows))


def main():
    results = sys.argv[1]
    rows = [Row(*r[:5]) for r in read_tsv(os.path.join(results, "rows.tsv"), 5)]
    corpora = dict((r[0], r[1]) for r in read_tsv(os.path.join(results, "corpora.tsv"), 2))
    by_key = {(r.section, r.key): r for r in rows}

    def mean(section, key):
        r = by_key.get((section, key))
        return r.mean if r else None

    sections = []
    for r in rows:
        if r.section not in sections:
            sections.append(r.section)

    rss = read_tsv(os.path.join(results, "rss.tsv"), 3)
    print_floor_table(mean, by_key, rss)
    print()
    print("Timings (hyperfine, warm cache; median and standard deviation of the runs)")
    print("  'x first' is the time relative to the first row of the block (the floor program,")
    print("  or the reference command); 'tvq faster' is how many times faster tvq check (or")
    print("  tvq fix) is than that row. Only ratios count: all figures come from the same run")
    print("  on the same machine.")
    for section in sections:
        block = [r for r in rows if r.section == section]
        print()
        print(f"[{section}] {corpora.get(section, '')}".rstrip())
        print(f"  {'command':<44} {'median':>10} {'± sd':>10} {'runs':>5} {'x first':>8} {'tvq faster':>11}  note")
        first = block[0].mean
        tvq_ref = mean(section, "tvq_check") or mean(section, "tvq_fix")
        for r in block:
            if r.mean is None:
                print(f"  {r.label:<44} {r.why}")
                continue
            rel = r.mean / first if first else None
            faster = None
            if tvq_ref and not r.key.startswith("tvq") and r.key != "floor":
                faster = r.mean / tvq_ref
            codes = ""
            if r.exit_codes - {0}:
                codes = "exit " + ",".join(str(c) for c in sorted(r.exit_codes))
            note = "; ".join(x for x in (r.note, codes) if x)
            sd = fmt_time(r.sd) if r.sd is not None else "-"
            print(f"  {r.label:<44} {fmt_time(r.mean):>10} {sd:>10} {r.runs:>5} {fmt_ratio(rel):>8}"
                  f" {fmt_ratio(faster):>11}  {note}".rstrip())

    print()
    print("Peak memory (/usr/bin/time -v: maximum resident set size of the largest process)")
    rss_by_label = {}
    for label, value, files in rss:
        rss_by_label[label] = value
        shown = f"{int(value) / 1024:.1f} MiB" if value.isdigit() else value
        if value.isdigit() and files.isdigit() and int(files) > 0:
            shown += f" for {int(files):,} files"
        print(f"  {label:<50} {shown}")

    print()
    print("Goals against the peers (ratios from this run)")

    def goal(text, value, ok, shown):
        if value is None:
            print(f"  n/a   {text:<66} {shown}")
        else:
            print(f"  {'PASS' if ok else 'FAIL'}  {text:<66} {shown}")

    def ratio_goal(text, num, den, limit, at_most):
        a, b = mean(*num), mean(*den)
        if a is None or b is None:
            missing = by_key.get(num) if a is None else by_key.get(den)
            why = missing.why if missing else "n/a: not measured"
            goal(text, None, False, why)
            return
        r = a / b
        goal(text, r, r <= limit if at_most else r >= limit, f"measured {fmt_ratio(r)}")

    inc, py = "usr-include", "python-stdlib"
    ratio_goal("check on /usr/include copy <= 2x rg -l Copyright", (inc, "tvq_check"), (inc, "rg"), 2, True)
    for section, name in ((inc, "/usr/include"), (py, "Python stdlib")):
        ratio_goal(f"check >= 10x faster than reuse lint ({name})", (section, "reuse"), (section, "tvq_check"),
                   10, False)
        ratio_goal(f"check >= 10x faster than copyright-update --test ({name})", (section, "cu_test"),
                   (section, "tvq_check"), 10, False)
    ratio_goal("fix of 1,800 stale files no slower than copyright-update", ("fix-1800", "tvq_fix"),
               ("fix-1800", "cu_fix"), 1, True)
    ratio_goal("start-up: 1-file check --license MIT within 3x of --version", ("start-up", "tvq_one"),
               ("start-up", "tvq_version"), 3, True)
    value = rss_by_label.get("tvq check, usr-include", "n/a: not measured")
    if value.isdigit():
        goal("peak RSS of check on /usr/include copy < 64 MiB", int(value), int(value) < RSS_LIMIT_KIB,
             f"measured {int(value) / 1024:.1f} MiB")
    else:
        goal("peak RSS of check on /usr/include copy < 64 MiB", None, False, value)

    print_same_files(results)

    checks = read_tsv(os.path.join(results, "findings.tsv"), 3)
    if checks:
        print()
        print("Findings of tvq against what the generated corpora hold")
    for corpus, manifest_path, report_path in checks:
        try:
            with open(manifest_path) as f:
                expected = json.load(f)["expected_codes"]
            with open(report_path) as f:
                report = json.load(f)
        except (OSError, ValueError, KeyError) as e:
            print(f"  {corpus}: n/a ({e})")
            continue
        found = {}
        for d in report.get("diagnostics", []):
            found[d.get("code")] = found.get(d.get("code"), 0) + 1
        same = found == expected
        print(f"  {corpus}: {'as expected' if same else 'DIFFERENT'}")
        for code in sorted(set(found) | set(expected)):
            mark = "" if found.get(code, 0) == expected.get(code, 0) else "  <-"
            print(f"    {code}: found {found.get(code, 0)}, expected {expected.get(code, 0)}{mark}")


if __name__ == "__main__":
    main()
