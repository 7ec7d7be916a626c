#!/usr/bin/env python3
"""Writes the generated benchmark corpora, deterministically (seeded).

  make_corpus.py mixed DIR --files 20000 --year 2026   # correct, stale and broken headers
  make_corpus.py mixed DIR --files 100000 --year 2026  # the same mix, five times as many files
  make_corpus.py stale DIR --files 1800 --year 2026    # every file has a stale end year

Files are spread over nested folders, in the nine languages (.py .js .ts .rs
.go .swift .sh .c .cpp), with sizes from 200 B to 200 KB (log-normal, median
about 3 KB). Each tree gets a LICENSE file and a .tvq.toml (license MIT, all
nine languages). A manifest (DIR.manifest.json) records how many files of each
kind were written and which finding code each kind must produce.
"""

import argparse
import json
import math
import os
import random
import shutil

OWNER = "Bench Corp"
STARTING_YEAR = 2015
EXTENSIONS = ["py", "js", "ts", "rs", "go", "swift", "sh", "c", "cpp"]
LANGUAGES = ["python", "javascript", "typescript", "rust", "go", "swift", "bash", "c", "cpp"]
HASH_MARKER = {"py", "sh"}
SHEBANG = {
    "py": "#!/usr/bin/env python3\n",
    "sh": "#!/bin/sh\n",
    "js": "#!/usr/bin/env node\n",
    "ts": "#!/usr/bin/env -S deno run\n",
    "rs": "#!/usr/bin/env run-cargo-script\n",
    "swift": "#!/usr/bin/swift\n",
}
NOTICES = [
    # The first is the preferred MIT notice, the second another accepted one.
    ["This program is licensed under the MIT License.",
     "See LICENSE or go to <https://opensource.org/licenses/MIT> for full license details."],
    ["This program is licensed under the MIT License.",
     "See LICENSE or go to <https://opensource.org/license/mit/> for full license details."],
]
WRONG_NOTICE = ["This program is licensed under the Apache License 2.0.",
                "See LICENSE or go to <https://www.apache.org/licenses/LICENSE-2.0> for full license details."]
MIN_SIZE, MAX_SIZE = 200, 200_000
WORDS = ["alpha", "beta", "gamma", "delta", "parser", "reader", "writer", "cache", "index", "table",
         "stream", "buffer", "token", "scope", "frame", "queue", "store", "graph", "route", "codec"]

# kind -> expected finding code (None: no finding)
KINDS = {
    "correct": None,
    "stale": "TVQ004",
    "missing": "TVQ001",
    "wrong_owner": "TVQ002",
    "year_out_of_range": "TVQ003",
    "no_blank_line": "TVQ006",
    "wrong_notice": "TVQ005",
    "indented": "TVQ006",
    "no_comma": "TVQ006",
}
MIXED_WEIGHTS = [("correct", 55), ("stale", 25), ("missing", 5), ("wrong_owner", 3),
                 ("year_out_of_range", 3), ("no_blank_line", 3), ("wrong_notice", 3),
                 ("indented", 2), ("no_comma", 1)]


def body_pool(ext, rng):
    """About 400 KB of code-like lines for one language; files take slices of it."""
    lines = []
    size = 0
    i = 0
    while size < 400_000:
        w = rng.choice(WORDS)
        n = rng.randrange(1000)
        if ext == "py":
            chunk = f"def {w}_{i}(value):\n    # {w} step {n}\n    return value * {n} + {i}\n\n"
        elif ext == "sh":
            chunk = f"{w}_{i}() {{\n  # {w} step {n}\n  echo \"{w} $1 {n}\"\n}}\n\n"
        elif ext == "go":
            chunk = f"func {w.capitalize()}{i}(value int) int {{\n\t// {w} step {n}\n\treturn value*{n} + {i}\n}}\n\n"
        elif ext == "rs":
            chunk = f"pub fn {w}_{i}(value: i64) -> i64 {{\n    // {w} step {n}\n    value * {n} + {i}\n}}\n\n"
        elif ext == "swift":
            chunk = f"func {w}{i}(_ value: Int) -> Int {{\n    // {w} step {n}\n    return value * {n} + {i}\n}}\n\n"
        elif ext in ("js", "ts"):
            typ = ": number" if ext == "ts" else ""
            chunk = f"export function {w}{i}(value{typ}){typ} {{\n  // {w} step {n}\n  return value * {n} + {i};\n}}\n\n"
        else:  # c, cpp
            chunk = f"static int {w}_{i}(int value) {{\n    /* {w} step {n} */\n    return value * {n} + {i};\n}}\n\n"
        lines.append(chunk)
        size += len(chunk)
        i += 1
    first = "import os\n\n" if ext == "py" else ("set -eu\n\n" if ext == "sh" else "")
    if ext == "go":
        first = "package bench\n\n"
    elif ext == "c" or ext == "cpp":
        first = "#include <stddef.h>\n\n"
    elif ext == "rs":
        first = "use std::io;\n\n"
    elif ext == "swift":
        first = "import Foundation\n\n"
    elif ext in ("js", "ts"):
        first = "'use strict';\n\n"
    return first, "".join(lines)


def body(pools, ext, size, rng):
    first, pool = pools[ext]
    need = max(0, size - len(first))
    start = pool.find("\n\n", rng.randrange(len(pool) // 2)) + 2
    text = pool[start:start + need]
    while len(text) < need:  # larger than the rest of the pool: wrap around
        text += pool[:need - len(text)]
    return first + text


def header(ext, kind, rng, year):
    marker = "#" if ext in HASH_MARKER else "//"
    start = rng.randrange(STARTING_YEAR, year)
    years = f"{start}-{year}"
    owner = OWNER
    notice = NOTICES[0] if rng.random() < 0.8 else NOTICES[1]
    blank = "\n"
    copyright_prefix = f"{marker} "
    if kind == "stale":
        start = rng.randrange(STARTING_YEAR, year - 1)
        end = rng.randrange(start, year)
        years = f"{start}-{end}"
    elif kind == "missing":
        return ""
    elif kind == "wrong_owner":
        owner = "Other Corp"
    elif kind == "year_out_of_range":
        years = f"{STARTING_YEAR - 1 - rng.randrange(5)}-{year}"
    elif kind == "no_blank_line":
        blank = ""
    elif kind == "wrong_notice":
        notice = WRONG_NOTICE
    elif kind == "indented":
        copyright_prefix = f"  {marker} "
    line = f"{copyright_prefix}Copyright (C) {years}, {owner}.\n"
    if kind == "no_comma":
        line = f"{marker} Copyright (C) {years} {owner}.\n"
    return line + blank + "".join(f"{marker} {n}\n" for n in notice) + "\n"


def file_size(rng, index, count):
    if index == 0:
        return MIN_SIZE
    if index == 1:
        return MAX_SIZE
    size = int(rng.lognormvariate(math.log(3000), 1.2))
    return max(MIN_SIZE, min(MAX_SIZE, size))


def make_dirs(rng, count):
    dirs = [""]
    depth = {"": 0}
    while len(dirs) < count:
        parent = rng.choice(dirs)
        if depth[parent] >= 5:
            continue
        name = f"{rng.choice(WORDS)}{len(dirs)}"
        child = f"{parent}/{name}" if parent else name
        dirs.append(child)
        depth[child] = depth[parent] + 1
    return dirs


def write_config(root):
    with open(os.path.join(root, "LICENSE"), "w") as f:
        f.write("MIT License\n\nPermission is hereby granted, free of charge, to any person obtaining a copy\n"
                "of this software, to deal in the Software without restriction.\n")
    langs = ", ".join(f'"{lang}"' for lang in LANGUAGES)
    with open(os.path.join(root, ".tvq.toml"), "w") as f:
        f.write(f'owner = "{OWNER}"\nstarting-year = {STARTING_YEAR}\nlicense = "MIT"\n'
                f'languages = [{langs}]\npaths = ["."]\n')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mode", choices=["mixed", "stale"])
    ap.add_argument("root")
    ap.add_argument("--files", type=int, required=True)
    ap.add_argument("--year", type=int, required=True)
    ap.add_argument("--seed", type=int, default=2718)
    args = ap.parse_args()

    rng = random.Random(f"{args.mode}-{args.seed}-{args.files}")
    pools = {ext: body_pool(ext, random.Random(f"pool-{ext}")) for ext in EXTENSIONS}
    if os.path.exists(args.root):
        shutil.rmtree(args.root)
    os.makedirs(args.root)
    write_config(args.root)

    dirs = make_dirs(rng, max(1, args.files // 30))
    for d in dirs[1:]:
        os.makedirs(os.path.join(args.root, d), exist_ok=True)
    kinds = [k for k, _ in MIXED_WEIGHTS]
    weights = [w for _, w in MIXED_WEIGHTS]
    counts = {k: 0 for k in KINDS}
    total_bytes = 0
    for i in range(args.files):
        ext = EXTENSIONS[i % len(EXTENSIONS)]
        kind = "stale" if args.mode == "stale" else rng.choices(kinds, weights)[0]
        counts[kind] += 1
        text = header(ext, kind, rng, args.year)
        if ext in SHEBANG and rng.random() < 0.15:
            text = SHEBANG[ext] + "\n" + text
        text += body(pools, ext, file_size(rng, i, args.files) - len(text), rng)
        data = text.encode()
        if rng.random() < 0.05:  # some files use CR LF throughout
            data = data.replace(b"\n", b"\r\n")
        path = os.path.join(args.root, rng.choice(dirs), f"{rng.choice(WORDS)}_{i}.{ext}")
        with open(path, "wb") as f:
            f.write(data)
        total_bytes += len(data)

    expected = {}
    for kind, n in counts.items():
        if n and KINDS[kind]:
            expected[KINDS[kind]] = expected.get(KINDS[kind], 0) + n
    manifest = {"files": args.files, "bytes": total_bytes, "folders": len(dirs), "kinds": counts,
                "expected_codes": expected, "year": args.year}
    with open(args.root.rstrip("/") + ".manifest.json", "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
