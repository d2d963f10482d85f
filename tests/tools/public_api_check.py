#!/usr/bin/env python3
"""The krynt tool is written against the library's public headers only: every
quoted include of its sources names a header of inc/ or one of the tool's own
(and the tool links only the shared library, so the linker refuses the rest).

    public_api_check.py TOOL_DIR INC_DIR
    public_api_check.py --files FILE... [--allow PREFIX]... INC_DIR

The second form checks other clients of the shared library (the benchmarks
of exported calls): each file, and each header it includes under an allowed
prefix, includes only headers of inc/ or under an allowed prefix."""
import pathlib
import re
import sys

args = sys.argv[1:]
files, allowed = [], []
if args and args[0] == "--files":
    args = args[1:]
    while args and not args[0].startswith("--") and len(args) > 1:
        files.append(pathlib.Path(args.pop(0)))
    while len(args) > 1 and args[0] == "--allow":
        allowed.append(args[1])
        args = args[2:]
    inc_dir = pathlib.Path(args[0])
    what = "those files"
else:
    tool_dir = pathlib.Path(args[0])
    inc_dir = pathlib.Path(args[1])
    files = sorted(list(tool_dir.glob("*.cc")) + list(tool_dir.glob("*.h")))
    allowed = ["tools/krynt/"]
    what = "the tool"
root = inc_dir.parent
public = {p.name for p in inc_dir.glob("*.h")}
bad = []
seen = set()
while files:
    src = files.pop(0)
    if src in seen:
        continue
    seen.add(src)
    for n, line in enumerate(src.read_text().splitlines(), 1):
        m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
        if not m:
            continue
        inc = m.group(1)
        if inc in public:
            continue
        if any(inc.startswith(a) for a in allowed):
            if what != "the tool" and (root / inc).is_file():
                files.append(root / inc)
            continue
        bad.append(f"{src.name}:{n}: {inc}")
if bad:
    print(f"{what} reach past the public headers:" if what != "the tool" else "the tool reaches past the public headers:")
    print("\n".join(bad))
    sys.exit(1)
print(f"every include of {what} is public or allowed" if what != "the tool"
      else "every include of the tool is public or the tool's own")
