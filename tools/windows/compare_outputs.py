#!/usr/bin/env python3
"""Compares two output folders of the sample jobs (tools/demo.sh), one made by the Linux
build and one by the Windows build under Wine: the same file names, and for each file the
same content - every part of a .docx or .xlsx package but its time-stamped properties,
any other file byte for byte. Time stamps (HH_MM_SS) in names and texts count as equal.
Prints one line per difference and exits 1 when there is any."""
import pathlib
import re
import sys
import zipfile

STAMP = re.compile(rb"\d\d_\d\d_\d\d")
VOLATILE_PARTS = {"docProps/core.xml", "docProps/app.xml"}


def normal_name(path: pathlib.Path, root: pathlib.Path) -> str:
    return STAMP.sub(b"HH_MM_SS", str(path.relative_to(root)).encode()).decode()


def files(root: pathlib.Path) -> dict:
    return {normal_name(p, root): p for p in sorted(root.rglob("*")) if p.is_file()}


def parts(path: pathlib.Path) -> dict:
    with zipfile.ZipFile(path) as package:
        return {
            name: STAMP.sub(b"HH_MM_SS", package.read(name))
            for name in package.namelist()
            if name not in VOLATILE_PARTS
        }


def main() -> int:
    linux, windows = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    a, b = files(linux), files(windows)
    problems = [f"only in the Linux output: {n}" for n in sorted(a.keys() - b.keys())]
    problems += [f"only in the Windows output: {n}" for n in sorted(b.keys() - a.keys())]
    compared = 0
    for name in sorted(a.keys() & b.keys()):
        compared += 1
        left, right = a[name], b[name]
        if left.suffix in (".docx", ".xlsx", ".xlsm"):
            pa, pb = parts(left), parts(right)
            if pa.keys() != pb.keys():
                problems.append(f"{name}: parts differ: {sorted(pa.keys() ^ pb.keys())}")
                continue
            for part in sorted(pa):
                if pa[part] != pb[part]:
                    problems.append(f"{name}: part {part} differs")
        elif STAMP.sub(b"", left.read_bytes()) != STAMP.sub(b"", right.read_bytes()):
            problems.append(f"{name}: content differs")
    for problem in problems:
        print(problem)
    print(f"{compared} files compared, {len(problems)} differences")
    return 1 if problems or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
