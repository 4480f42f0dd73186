#!/usr/bin/env python3
"""Writes the extract tables of README.md from `tkb-group --columns MODE`, so that the README
documents the columns the plug-in's schema has. Each table stands between the lines

    <!-- tkb-group --columns MODE -->
    <!-- end of tkb-group --columns MODE -->

Run from the top folder after a build: scripts/readme_columns.py [build/tools/tkb-group/tkb-group]
The tkb-group test checks that the README holds what this would write.
"""
import os
import re
import subprocess
import sys

_START = re.compile(r"^<!-- tkb-group --columns (\w+) -->\n", re.MULTILINE)


def with_tables(readme, columns_of):
    """`readme` with the text between each pair of markers replaced by columns_of(MODE)."""
    out, position = [], 0
    for start in _START.finditer(readme):
        if start.start() < position:
            continue
        mode = start.group(1)
        end_marker = "<!-- end of tkb-group --columns %s -->\n" % mode
        end = readme.find(end_marker, start.end())
        if end < 0:
            raise ValueError("README.md: no end marker for the columns of " + mode)
        out.append(readme[position:start.end()])
        out.append("\n" + columns_of(mode) + "\n")
        position = end
    out.append(readme[position:])
    return "".join(out)


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    tool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build", "tools", "tkb-group",
                                                               "tkb-group")
    path = os.path.join(top, "README.md")
    with open(path, encoding="utf-8") as f:
        readme = f.read()

    def columns_of(mode):
        return subprocess.run([tool, "--columns", mode], check=True, capture_output=True,
                              text=True).stdout

    updated = with_tables(readme, columns_of)
    if updated != readme:
        with open(path, "w", encoding="utf-8") as f:
            f.write(updated)


if __name__ == "__main__":
    main()
