#!/usr/bin/env python3
"""The krynt tool is written against the library's public headers only: every
quoted include of its sources names a header of inc/ or one of the tool's own
(and the tool links only the shared library, so the linker refuses the rest)."""
import pathlib
import re
import sys

tool_dir = pathlib.Path(sys.argv[1])
inc_dir = pathlib.Path(sys.argv[2])
public = {p.name for p in inc_dir.glob("*.h")}
bad = []
for src in sorted(list(tool_dir.glob("*.cc")) + list(tool_dir.glob("*.h"))):
    for n, line in enumerate(src.read_text().splitlines(), 1):
        m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
        if not m:
            continue
        inc = m.group(1)
        if inc in public or inc.startswith("tools/krynt/"):
            continue
        bad.append(f"{src.name}:{n}: {inc}")
if bad:
    print("the tool reaches past the public headers:")
    print("\n".join(bad))
    sys.exit(1)
print("every include of the tool is public or the tool's own")
