#!/usr/bin/env python3
"""Checks of the source tree against docs/architecture.md.

  tree_check.py doc ROOT     every folder the page names exists, every
                             top-level folder and every folder of core/ has
                             its row, every path it names exists, and the
                             tool's helpers it lists are the ones in
                             tools/krynt/ (each header but verbs.h); in its
                             layering block every include between listed
                             folders points down, and each core/ and
                             provider/ line names only folders it includes.
  tree_check.py layers ROOT  no two folders of the library include each
                             other, directly or round a circle; asn1/,
                             provider/ and vexa/ include nothing of core/,
                             src/ or tools/; core/ includes nothing of src/ or
                             tools/.

Prints one line per fault and exits 1 when there is any.
"""
import os
import re
import subprocess
import sys


def tracked_files(root):
    out = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True)
    if out.returncode == 0 and out.stdout.strip():
        return out.stdout.split("\n")
    # Not a git checkout (an exported tree): every file under the root but
    # those of build trees (folders holding a CMakeCache.txt).
    files = []
    for base, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs
                   if d != ".git" and not os.path.exists(os.path.join(base, d, "CMakeCache.txt"))]
        files += [os.path.relpath(os.path.join(base, n), root) for n in names]
    return files


def section(text, heading):
    start = text.find(heading)
    if start < 0:
        return ""
    end = text.find("\n#", start + len(heading))
    return text[start:end if end >= 0 else len(text)]


def check_doc(root):
    faults = []
    text = open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8").read()
    named = set(re.findall(r"`([A-Za-z0-9_.][A-Za-z0-9_./-]*)`", text))
    paths = {n for n in named if "/" in n}
    # The layering block names folders at the start of its lines.
    layers = re.search(r"## Layering.*?```\n(.*?)```", text, re.S)
    if layers is None:
        faults.append("docs/architecture.md: no layering block under '## Layering'")
    else:
        for line in layers.group(1).splitlines():
            for word in re.split(r"[ ,]+", line.split("  ")[0].strip()):
                if word:
                    paths.add(word if "/" in word else word)
    for p in sorted(paths):
        if not os.path.exists(os.path.join(root, p.rstrip("/"))):
            faults.append(f"docs/architecture.md names {p}, which does not exist")

    files = [f for f in tracked_files(root) if f]
    top = sorted({f.split("/")[0] for f in files if "/" in f})
    folders_named = {p.rstrip("/") for p in paths}
    for d in top:
        if not any(n == d or n.startswith(d + "/") for n in folders_named):
            faults.append(f"folder {d}/ has no row in docs/architecture.md")
    core = sorted({f.split("/")[1] for f in files if f.startswith("core/") and f.count("/") >= 2})
    for d in core:
        if f"core/{d}/" not in named:
            faults.append(f"folder core/{d}/ has no row in docs/architecture.md")

    faults += check_layering_block(root, layers.group(1) if layers else "")

    tool = section(text, "### The tool")
    # Each item of the list names its helpers before its first colon.
    helpers = set()
    for item in re.findall(r"^- (.*?)`:", tool, re.M | re.S):
        helpers |= set(re.findall(r"`([a-z0-9_]+)", item))
    present = {os.path.basename(f)[:-2] for f in files
               if f.startswith("tools/krynt/") and f.endswith(".h") and not f.endswith("/verbs.h")}
    for h in sorted(helpers - present):
        faults.append(f"docs/architecture.md lists the tool helper {h}, but tools/krynt/{h}.h does not exist")
    for h in sorted(present - helpers):
        faults.append(f"tools/krynt/{h}.h is not listed among the tool's helpers in docs/architecture.md")
    return faults


def folder_of_word(word):
    """A folder named in the layering block: "core/x", "x" for core/x, or a top-level folder."""
    word = word.strip().rstrip("/")
    if not word or not re.match(r"^[a-z0-9_./]+$", word):
        return None
    if "/" in word or word in ("asn1", "provider", "vexa", "src", "inc", "tools"):
        return word
    return "core/" + word


def check_layering_block(root, block):
    """The block lists folders from the top down: every include between two
    listed folders points down the list (or stays on its line), and every
    folder a core/ or provider/ line says it includes, it does include."""
    faults = []
    level = {}
    claims = {}
    for number, line in enumerate(block.splitlines()):
        if not line.strip():
            continue
        # The folders, then (after two blanks or more) what they include.
        parts = re.split(r"\s{2,}", line.strip(), maxsplit=1)
        head, rest = parts[0], parts[1] if len(parts) > 1 else ""
        folders = [folder_of_word(w) for w in head.split(",")]
        for f in folders:
            if f is not None:
                level[f] = number
        if len(folders) == 1 and folders[0] is not None and (folders[0].startswith("core/") or folders[0] == "provider"):
            if "nothing" in rest or "only" in rest:
                claims[folders[0]] = set()
            else:
                prose = re.sub(r"\([^)]*\)", "", rest)
                claims[folders[0]] = {folder_of_word(w) for w in prose.split(",") if folder_of_word(w)}
    graph = include_graph(root, with_tools=True)
    for folder, targets in sorted(graph.items()):
        if folder not in level:
            continue
        for target, where in sorted(targets.items()):
            if target in level and level[target] < level[folder]:
                faults.append(f"{where} includes {target}/, which the layering block of docs/architecture.md "
                              f"puts above {folder}/")
    for folder, listed in sorted(claims.items()):
        real = set(graph.get(folder, {}))
        for target in sorted(listed - real):
            faults.append(f"docs/architecture.md says {folder}/ includes {target}/, but it includes nothing there")
    return faults


def include_graph(root, with_tools=False):
    graph = {}
    for f in tracked_files(root):
        pattern = r"(core|provider|vexa|asn1|src|tools)/.*\.(cc|h|c|inc)$" if with_tools else \
            r"(core|provider|vexa|asn1|src)/.*\.(cc|h|c|inc)$"
        if not re.match(pattern, f):
            continue
        folder = os.path.dirname(f)
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
            for inc in re.findall(r'^\s*#\s*include\s+"([^"]+)"', fh.read(), re.M):
                target = os.path.dirname(inc)
                if target and target != folder:
                    graph.setdefault(folder, {}).setdefault(target, f)
    return graph


def check_layers(root):
    faults = []
    graph = include_graph(root)
    for folder, targets in sorted(graph.items()):
        for target, where in sorted(targets.items()):
            low = folder.split("/")[0] in ("asn1", "provider", "vexa")
            if low and target.split("/")[0] in ("core", "src", "tools"):
                faults.append(f"{where} includes {target}/: {folder}/ sits below it")
            if folder.startswith("core") and target.split("/")[0] in ("src", "tools"):
                faults.append(f"{where} includes {target}/: core/ sits below it")

    # Strongly connected components (Tarjan): a component of two or more
    # folders is a circle of includes.
    index, low, stack, on_stack, counter = {}, {}, [], set(), [0]
    nodes = sorted(set(graph) | {t for ts in graph.values() for t in ts})
    circles = []

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, {})):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                circles.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in nodes:
        if v not in index:
            visit(v)
    for circle in circles:
        members = set(circle)
        edges = [f"{a} -> {b} ({graph[a][b]})" for a in circle for b in sorted(graph.get(a, {})) if b in members]
        faults.append("folders include each other in a circle: " + "; ".join(edges))
    return faults


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("doc", "layers"):
        print(__doc__)
        return 2
    faults = check_doc(sys.argv[2]) if sys.argv[1] == "doc" else check_layers(sys.argv[2])
    for f in faults:
        print(f)
    if not faults:
        print("ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
