#!/usr/bin/env python3
"""Checks the layering of the project's parts.

  check_layering.py [--root DIR]         the #include "..." graph of the sources
  check_layering.py --link BUILD_DIR     the link closure of the thumbnail handler's targets
  check_layering.py --self-test          both checks on small trees made for the purpose

The include check fails on every edge that goes where its part may not reach, and on every
cycle between parts; each offending include is printed as file:line. The link check reads the
CMake file API's code model of BUILD_DIR (asking CMake for it when missing) and fails when a
target defined in thumbnails/ depends on a library outside what the thumbnail handler is built
from; it passes, saying so, while there is no thumbnails/ folder.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

# The parts, most specific first: a file belongs to the first whose folder holds it.
PARTS = [
    "formats/images/games", "formats/common", "formats/images", "formats/stl", "formats/vrml",
    "formats/3ds", "foundation", "loading", "mesh", "render", "viewer", "thumbnails", "tools",
    "tests", "bench",
]
READERS = ["formats/images/games", "formats/images", "formats/stl", "formats/vrml", "formats/3ds"]
PRODUCT = ["foundation", "formats/common", "loading", "mesh", "render", "viewer", "thumbnails"] + READERS
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
SKIPPED_FOLDERS = {"build", ".git", ".ci"}


def forbidden_reason(source, target):
    """Why `source` may not include from `target`, or None when it may."""
    if source == target:
        return None
    if source == "foundation":
        return "foundation reaches only itself"
    if source == "formats/common" and target != "foundation":
        return "formats/common reaches only foundation"
    if source in READERS and target in ("loading", "mesh", "render", "viewer", "thumbnails"):
        return "a reader reaches " + target + "/"
    if source == "formats/images" and target == "formats/images/games":
        return "the BMP decoding reaches the other raster decoders"
    if source == "mesh" and target in ("loading", "render", "viewer", "thumbnails"):
        return "mesh reaches " + target + "/"
    if source == "loading" and target in ("render", "viewer", "thumbnails"):
        return "loading reaches " + target + "/"
    if source == "render" and target in ("loading", "viewer", "thumbnails"):
        return "render reaches " + target + "/"
    if {source, target} == {"viewer", "thumbnails"}:
        return "the viewer and the thumbnail handler share nothing"
    if source in PRODUCT and target in ("tools", "tests", "bench"):
        return "shipped code reaches " + target + "/"
    return None


def part_of(relative):
    for part in PARTS:
        if relative == part or relative.startswith(part + "/"):
            return part
    return None


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def source_files(root):
    for folder, subfolders, files in os.walk(root):
        relative_folder = os.path.relpath(folder, root).replace(os.sep, "/")
        subfolders.sort()
        if relative_folder == ".":
            subfolders[:] = [d for d in subfolders if d not in SKIPPED_FOLDERS and not d.startswith(".")]
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = name if relative_folder == "." else relative_folder + "/" + name
                yield path


def include_edges(root):
    """(file, line, included path, source part, target part) for every project include."""
    edges = []
    for path in source_files(root):
        source = part_of(path)
        if source is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, text in enumerate(f, 1):
                match = INCLUDE.match(text)
                if not match:
                    continue
                name = match.group(1)
                # Beside the including file first, as the compiler looks; else from the root.
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
                resolved = beside if os.path.isfile(os.path.join(root, beside)) else os.path.normpath(name).replace(os.sep, "/")
                target = part_of(resolved)
                if target is not None:
                    edges.append((path, number, name, source, target))
    return edges


def part_cycles(edges):
    """Strongly connected groups of more than one part (Tarjan)."""
    graph = {}
    for _, _, _, source, target in edges:
        if source != target:
            graph.setdefault(source, set()).add(target)
            graph.setdefault(target, set())
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def check_includes(root, out):
    edges = include_edges(root)
    failures = 0
    for path, number, name, source, target in edges:
        reason = forbidden_reason(source, target)
        if reason:
            out.write('%s:%d: #include "%s": %s\n' % (path, number, name, reason))
            failures += 1
    for group in part_cycles(edges):
        out.write("cycle between %s:\n" % ", ".join(group))
        for path, number, name, source, target in edges:
            if source != target and source in group and target in group:
                out.write('  %s:%d: #include "%s" (%s -> %s)\n' % (path, number, name, source, target))
        failures += 1
    files = len({e[0] for e in edges})
    if failures:
        out.write("include graph: %d problem(s) in %d includes of %d files\n" % (failures, len(edges), files))
    else:
        out.write("include graph: %d includes of %d files, no forbidden edge, no cycle\n" % (len(edges), files))
    return failures == 0


# What the thumbnail handler is built from: foundation, the VRML readers, mesh conversion, the
# BMP decoding and the renderer (and whatever thumbnails/ itself defines).
THUMBNAIL_LIBRARIES = {"plimm_foundation", "plimm_formats_common", "plimm_vrml", "plimm_mesh", "plimm_bmp",
                       "plimm_render"}
LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY",
                 "EXECUTABLE"}
QUERY = os.path.join(".cmake", "api", "v1", "query", "codemodel-v2")
REPLY = os.path.join(".cmake", "api", "v1", "reply")


def read_code_model(build):
    """{target name: (type, source folder, [dependency names])} from the newest reply, or None."""
    reply = os.path.join(build, REPLY)
    if not os.path.isdir(reply):
        return None
    indexes = sorted(f for f in os.listdir(reply) if f.startswith("index-") and f.endswith(".json"))
    if not indexes:
        return None
    with open(os.path.join(reply, indexes[-1])) as f:
        index = json.load(f)
    model_file = None
    for entry in index.get("objects", []):
        if entry.get("kind") == "codemodel":
            model_file = entry["jsonFile"]
    if model_file is None:
        return None
    with open(os.path.join(reply, model_file)) as f:
        model = json.load(f)
    configuration = model["configurations"][0]
    by_id = {}
    for target in configuration["targets"]:
        with open(os.path.join(reply, target["jsonFile"])) as f:
            by_id[target["id"]] = json.load(f)
    targets = {}
    for detail in by_id.values():
        dependencies = [by_id[d["id"]]["name"] for d in detail.get("dependencies", []) if d["id"] in by_id]
        folder = detail.get("paths", {}).get("source", ".").replace(os.sep, "/")
        targets[detail["name"]] = (detail["type"], folder, dependencies)
    return targets


def check_link_closure(source_root, build, out, configure=True):
    if not os.path.isdir(os.path.join(source_root, "thumbnails")):
        out.write("thumbnail link closure: skipped, there is no thumbnails/ folder yet\n")
        return True
    if configure:
        query = os.path.join(build, QUERY)
        os.makedirs(os.path.dirname(query), exist_ok=True)
        open(query, "a").close()
        result = subprocess.run(["cmake", build], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            out.write("thumbnail link closure: cmake %s failed:\n%s" % (build, result.stderr[-2000:]))
            return False
    targets = read_code_model(build)
    if targets is None:
        out.write("thumbnail link closure: no CMake code model in %s\n" % build)
        return False
    own = {name for name, (kind, folder, _) in targets.items() if folder == "thumbnails" or folder.startswith("thumbnails/")}
    checked = sorted(name for name in own if targets[name][0] in LIBRARY_TYPES)
    if not checked:
        out.write("thumbnail link closure: no target is defined in thumbnails/\n")
        return False
    failures = 0
    for name in checked:
        closure, pending = set(), list(targets[name][2])
        while pending:
            dependency = pending.pop()
            if dependency in closure or dependency not in targets:
                continue
            closure.add(dependency)
            pending.extend(targets[dependency][2])
        libraries = sorted(d for d in closure if targets[d][0] in LIBRARY_TYPES)
        extra = [d for d in libraries if d not in THUMBNAIL_LIBRARIES and d not in own]
        for library in extra:
            out.write("%s links %s, which the thumbnail handler is not built from\n" % (name, library))
        failures += len(extra)
        if not extra:
            out.write("thumbnail link closure: %s links %s\n" % (name, ", ".join(libraries) or "nothing of the project"))
    return failures == 0


# ---- self-test ----

def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)


class Collect:
    def __init__(self):
        self.text = ""

    def write(self, text):
        self.text += text


def fake_code_model(build, targets):
    """A CMake file API reply holding `targets`: {name: (type, source folder, [dependencies])}."""
    reply = os.path.join(build, REPLY)
    os.makedirs(reply, exist_ok=True)
    entries = []
    for name, (kind, folder, dependencies) in targets.items():
        detail = {"name": name, "id": name + "::@1", "type": kind, "paths": {"source": folder, "build": folder},
                  "dependencies": [{"id": d + "::@1"} for d in dependencies]}
        with open(os.path.join(reply, "target-%s.json" % name), "w") as f:
            json.dump(detail, f)
        entries.append({"name": name, "id": name + "::@1", "jsonFile": "target-%s.json" % name})
    with open(os.path.join(reply, "codemodel-v2-1.json"), "w") as f:
        json.dump({"configurations": [{"name": "", "targets": entries}]}, f)
    with open(os.path.join(reply, "index-1.json"), "w") as f:
        json.dump({"objects": [{"kind": "codemodel", "jsonFile": "codemodel-v2-1.json"}]}, f)


def self_test(out):
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory() as root:
        write(root, "foundation/memory.h", "#pragma once\n")
        write(root, "formats/common/kinds.h", '#include "foundation/memory.h"\n')
        write(root, "formats/stl/stl.cpp", '#include "formats/common/kinds.h"\n#include "foundation/memory.h"\n')
        write(root, "loading/load.cpp", '#include "formats/stl/stl.h"\n')
        write(root, "tests/stl/helper.h", "#pragma once\n")
        write(root, "tests/stl/t.cpp", '#include "helper.h"\n#include "loading/load.h"\n')
        clean = Collect()
        expect(check_includes(root, clean), "a clean tree passes: " + clean.text)

        write(root, "formats/stl/stl_render.cpp", '// draws\n#include "render/device.h"\n')
        forbidden = Collect()
        expect(not check_includes(root, forbidden), "a reader reaching render/ fails")
        expect("formats/stl/stl_render.cpp:2:" in forbidden.text, "the edge is named by file:line: " + forbidden.text)
        os.remove(os.path.join(root, "formats/stl/stl_render.cpp"))

        write(root, "formats/images/bmp.cpp", '#include "formats/images/games/iff.h"\n')
        games = Collect()
        expect(not check_includes(root, games), "the BMP decoding reaching the other decoders fails")
        os.remove(os.path.join(root, "formats/images/bmp.cpp"))

        write(root, "render/scene.cpp", '#include "mesh/mesh.h"\n')
        write(root, "mesh/mesh.h", '#include "render/scene.h"\n')
        cycle = Collect()
        expect(not check_includes(root, cycle), "mesh reaching render/ fails")
        expect("cycle between mesh, render" in cycle.text, "the cycle is named: " + cycle.text)
        expect("mesh/mesh.h:1:" in cycle.text, "the cycle's edges are named by file:line")
        os.remove(os.path.join(root, "mesh/mesh.h"))

        write(root, "viewer/a.cpp", '#include "thumbnails/b.h"\n')
        crossing = Collect()
        expect(not check_includes(root, crossing), "the viewer reaching thumbnails/ fails")
        expect("viewer/a.cpp:1:" in crossing.text, "named by file:line")
        os.remove(os.path.join(root, "viewer/a.cpp"))

        after = Collect()
        expect(check_includes(root, after), "the tree passes again: " + after.text)

        build = os.path.join(root, "build")
        absent = Collect()
        expect(check_link_closure(root, build, absent, configure=False), "no thumbnails/: the link check passes")
        expect("skipped" in absent.text, "and says it skipped")
        os.makedirs(os.path.join(root, "thumbnails"))
        base = {"plimm_foundation": ("STATIC_LIBRARY", "foundation", []),
                "plimm_vrml": ("STATIC_LIBRARY", ".", ["plimm_foundation"]),
                "plimm_mesh": ("STATIC_LIBRARY", ".", ["plimm_vrml"]),
                "plimm_bmp": ("STATIC_LIBRARY", ".", ["plimm_foundation"]),
                "plimm_shader_bytecode": ("UTILITY", "tools/dxbc", []),
                "plimm_render": ("STATIC_LIBRARY", ".", ["plimm_mesh", "plimm_bmp", "plimm_shader_bytecode"]),
                "plimm_loading": ("STATIC_LIBRARY", ".", ["plimm_mesh", "plimm_bmp"])}
        good = dict(base, handler=("SHARED_LIBRARY", "thumbnails", ["plimm_render", "plimm_vrml"]))
        fake_code_model(os.path.join(root, "good"), good)
        allowed = Collect()
        expect(check_link_closure(root, os.path.join(root, "good"), allowed, configure=False),
               "a handler on the allowed libraries passes: " + allowed.text)
        bad = dict(base, handler=("SHARED_LIBRARY", "thumbnails", ["plimm_render", "plimm_loading"]))
        fake_code_model(os.path.join(root, "bad"), bad)
        linked = Collect()
        expect(not check_link_closure(root, os.path.join(root, "bad"), linked, configure=False),
               "a handler linking the loader fails")
        expect("handler links plimm_loading" in linked.text, "the library is named: " + linked.text)

    for failure in failures:
        out.write("self-test failed: %s\n" % failure)
    out.write("layering self-test: %s\n" % ("%d failure(s)" % len(failures) if failures else "all cases behave"))
    return not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--link", metavar="BUILD_DIR")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        ok = self_test(sys.stdout)
    elif args.link:
        ok = check_link_closure(args.root, os.path.abspath(args.link), sys.stdout)
    else:
        ok = check_includes(args.root, sys.stdout)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
