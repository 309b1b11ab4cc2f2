#!/usr/bin/env python3
"""The include picture of src/: which folder includes which.

  check_includes.py SRC DOC   compares the picture in DOC (between the include-picture markers) with
                              the code, and checks the layer rule; exit 1 with the differences.
  check_includes.py SRC       prints the picture as the code has it (to paste into DOC).

A folder is a top-level folder of src/ (records, ui, ...), or a page folder of ui/ (ui/records, ...).
"""
import os
import re
import sys

# Libraries without widgets (src/CMakeLists.txt): they never include ui/ or app/.
PURE = {"common", "settings", "records", "report", "templates", "capture", "output", "dicom"}
BEGIN, END = "<!-- include-picture -->", "<!-- /include-picture -->"


def folder(path):
    parts = path.split("/")
    if len(parts) == 1:
        return "(main)"
    if parts[0] == "ui" and len(parts) > 2:
        return "ui/" + parts[1]
    return parts[0]


def picture(src):
    edges = {}
    for d, _, files in os.walk(src):
        for f in files:
            if not f.endswith((".h", ".cpp")):
                continue
            full = os.path.join(d, f)
            here = folder(os.path.relpath(full, src))
            with open(full, encoding="utf-8") as fh:
                for inc in re.findall(r'^\s*#include "([^"]+)"', fh.read(), re.M):
                    if os.path.exists(os.path.join(src, inc)) and folder(inc) != here:
                        edges.setdefault(here, set()).add(folder(inc))
    return edges


def text(edges):
    return "\n".join(f"{k}: {' '.join(sorted(v))}" for k, v in sorted(edges.items()))


def main():
    src = sys.argv[1]
    code = picture(src)
    if len(sys.argv) == 2:
        print(text(code))
        return 0
    problems = []
    for here, there in sorted(code.items()):
        if here in PURE:
            for t in sorted(there):
                if t not in PURE:
                    problems.append(f"{here} is a library without widgets but includes {t}")
    doc = open(sys.argv[2], encoding="utf-8").read()
    if BEGIN not in doc or END not in doc:
        problems.append(f"{sys.argv[2]} has no include picture")
    else:
        block = doc.split(BEGIN, 1)[1].split(END, 1)[0]
        written = {}
        for line in block.splitlines():
            m = re.match(r"^([\w/()]+):(.*)$", line.strip())
            if m:
                written[m.group(1)] = set(m.group(2).split())
        for k in sorted(set(code) | set(written)):
            extra = written.get(k, set()) - code.get(k, set())
            missing = code.get(k, set()) - written.get(k, set())
            if missing:
                problems.append(f"{k} includes {' '.join(sorted(missing))}, which the picture does not show")
            if extra:
                problems.append(f"the picture shows {k} including {' '.join(sorted(extra))}, which it does not")
    for p in problems:
        print(p)
    if problems:
        print("\nThe picture as the code has it:\n" + text(code))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
