#!/usr/bin/env bash
# Checks that the modules depend downward only. Reads the layer table (cmake/layers.cmake), every
# module's declared dependencies (qx3_module DEPS and PRIVATE_DEPS, their variables expanded, and
# every target_link_libraries of a module's folder) and every #include of the sources under src/,
# platform/, kaui/ and imap/ (quoted or in angle brackets), and fails with a list of each
# dependency or include that names a module of a higher layer, or of the same layer listed after
# it when the table orders that layer (file, line, module and its layer, target and its layer), of
# each class of a higher module that a source declares ahead (`class View;`) to hold it by
# pointer, of each weak definition in a module's source (one owner defines each function, with no
# default for a higher module to replace), and of each circle between modules. Tests and tools
# are not checked.
# Then it reads the symbols of the built module libraries (nm over each module's static library in
# build/ and build-test/, whichever exist) and fails on each symbol a library uses that only
# libraries of higher layers (or later in its ordered layer) define: a function declared in a
# lower header but defined above it, which no include shows; and on each weak symbol a library
# defines that a higher library defines strongly (the higher one wins at the link). The symbol
# edges join the circle search. Without a build it says so and skips that pass.
#   bash scripts/layers.sh            check; exit 1 on any upward edge, symbol or circle
#   bash scripts/layers.sh --summary  also print the module graph's edges
#   bash scripts/layers.sh --root DIR another tree of the same shape (the check's own tests)
#   bash scripts/layers.sh --build DIR  read the module libraries of this build folder only
#   bash scripts/layers.sh --no-symbols  leave the symbol pass out (before anything is built)
#   bash scripts/layers.sh --inside L1,L2  fail on every dependency between layers and on the
#                                     order and circles inside the named layers only; what
#                                     remains inside the other ordered layers is counted (listed
#                                     with --summary), not failed
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'PY'
import os, re, shutil, subprocess, sys

args = sys.argv[1:]
summary = "--summary" in args
inside = None         # the ordered layers whose inside is enforced; None: all of them
if "--inside" in args:
    inside = set(args[args.index("--inside") + 1].split(","))
if "--root" in args:
    os.chdir(args[args.index("--root") + 1])
builds = [args[i + 1] for i, a in enumerate(args) if a == "--build"] or ["build", "build-test"]
symbols = "--no-symbols" not in args
ROOTS = ["src", "platform", "kaui", "imap"]

def cmake_sets(text):
    out = {}
    for m in re.finditer(r"set\(\s*(\w+)\s+([^)]*)\)", text):
        out[m.group(1)] = m.group(2).split()
    return out

table = cmake_sets(open("cmake/layers.cmake").read())
layers = table["QX3_LAYERS"]
layer_of = {}
rank = {}             # module -> place inside its layer, for the ordered layers only
for i, name in enumerate(layers):
    for j, mod in enumerate(table.get("QX3_LAYER_" + name, [])):
        layer_of[mod] = i
        if name in table.get("QX3_ORDERED_LAYERS", []):
            rank[mod] = j

# Modules, their folders, their declared dependencies and the sources of split folders. A module
# that spans several folders (qx3_module PART) has one part in each.
modules = {}          # name -> {"deps": [(dep, line)], "parts": [{"dir", "files": set or None, "cmake"}]}
problems = []
links = []            # (folder, CMakeLists path, its text, its set() variables)
for root in ROOTS:
    for d, _, files in os.walk(root):
        if "CMakeLists.txt" not in files:
            continue
        path = os.path.join(d, "CMakeLists.txt")
        text = open(path).read()
        sets = cmake_sets(text)
        if "LINK_INTERFACE_MULTIPLICITY" in text:
            problems.append(f"{path}: LINK_INTERFACE_MULTIPLICITY (the libraries must link in one pass)")
        for m in re.finditer(r"qx3_module\(([^)]*)\)", text):
            line = text.count("\n", 0, m.start()) + 1
            toks = m.group(1).split()
            name, section, deps, files_, excl = None, None, [], None, set()
            for t in toks:
                if t in ("NAME", "PART", "DEPS", "PRIVATE_DEPS", "SOURCES", "FILES", "EXCLUDE"):
                    section = t
                    continue
                if section == "NAME":
                    name = t
                elif section in ("DEPS", "PRIVATE_DEPS"):
                    v = re.fullmatch(r"\$\{(\w+)\}", t)
                    if v and v.group(1) in sets:
                        deps += sets[v.group(1)]
                    elif "$" in t:
                        problems.append(f"{path}:{text.count(chr(10), 0, m.start()) + 1}: module "
                                        f"dependency {t} is a variable this check cannot read "
                                        "(set it in the same file, or name the modules)")
                    else:
                        deps.append(t)
                elif section in ("FILES", "EXCLUDE"):
                    v = re.fullmatch(r"\$\{(\w+)\}", t)
                    vals = sets.get(v.group(1), []) if v else [t]
                    if section == "FILES":
                        files_ = (files_ or set()) | set(vals)
                    else:
                        excl |= set(vals)
            m = modules.setdefault(name, {"deps": [], "parts": []})
            m["deps"] += [(x, line, path) for x in deps if x != name]
            m["parts"].append({"dir": d, "files": files_, "cmake": path})
        # Links made beside qx3_module: each library a folder's target links is a dependency of
        # the folder's module.
        links.append((d, path, text, sets))

for d, path, text, sets in links:
    owners = [n for n, m in modules.items() for p in m["parts"] if p["dir"] == d]
    if not owners:
        continue
    for m in re.finditer(r"target_link_libraries\(([^)]*)\)", text):
        line = text.count("\n", 0, m.start()) + 1
        toks = m.group(1).split()[1:]
        for t in toks:
            v = re.fullmatch(r"\$\{(\w+)\}", t)
            for x in (sets.get(v.group(1), []) if v else [t]):
                if x in modules and x not in owners:
                    modules[owners[0]]["deps"].append((x, line, path))

for name, m in modules.items():
    if name not in layer_of:
        problems.append(f"{m['parts'][0]['cmake']}: module {name} is in no layer of cmake/layers.cmake")

def module_of_file(path):
    d, base = os.path.split(path)
    stem = os.path.splitext(base)[0]
    cands = [(n, p) for n, m in modules.items() for p in m["parts"] if p["dir"] == d]
    if not cands:
        return None
    if len(cands) == 1:
        return cands[0][0]
    # A folder holding two modules: the one whose FILES list names the file (headers may be
    # named there), else for a header the one whose FILES list has its source of the same name;
    # otherwise the folder's globbing module.
    for n, p in cands:
        fl = p["files"]
        if fl and base in fl:
            return n
    if base.endswith((".h", ".hpp", ".inl")):
        for n, p in cands:
            fl = p["files"]
            if fl and any(os.path.splitext(f)[0] == stem for f in fl):
                return n
    for n, p in cands:
        if p["files"] is None:
            return n
    return cands[0][0]

def resolve(inc, src):
    for c in (os.path.join(os.path.dirname(src), inc), os.path.join("src", inc), inc):
        if os.path.isfile(c):
            return os.path.normpath(c)
    return None

def lname(m):
    return layers[layer_of[m]] if m in layer_of else "?"

def upward(a, b):
    """Whether module a depending on b goes up: a higher layer, or later in a's ordered layer."""
    if a not in layer_of or b not in layer_of:
        return False
    if layer_of[b] != layer_of[a]:
        return layer_of[b] > layer_of[a]
    return a in rank and b in rank and rank[b] > rank[a]

def lplace(a, b):
    """b's layer as seen from a: the layer's name, with "above a" inside one layer."""
    return f"{lname(b)}, above {a}" if layer_of.get(a) == layer_of.get(b) else lname(b)

deferred = []         # problems inside an ordered layer that --inside leaves out
ordered = set(table.get("QX3_ORDERED_LAYERS", []))

def problem(text, *mods):
    """A problem between modules; deferred when all of them sit in one ordered layer --inside
    leaves out."""
    names = {lname(m) for m in mods}
    if inside is not None and len(names) == 1 and names <= ordered and not names & inside:
        deferred.append(text)
    else:
        problems.append(text)

edges = {}   # (a, b) -> first place
for name, m in modules.items():
    for dep, line, path in m["deps"]:
        if dep in layer_of:
            edges.setdefault((name, dep), f"{path}:{line}")
            if upward(name, dep):
                problem(f"{path}:{line}: module {name} ({lname(name)}) declares {dep} ({lplace(name, dep)})",
                        name, dep)

inc_re = re.compile(r'^\s*#\s*include\s+["<]([^">]+)[">]')
# A weak definition in a module's source: a default another module's definition replaces.
weak_re = re.compile(r'__attribute__\s*\(\(\s*(__)?weak(__)?\b|^\s*#\s*pragma\s+weak\b')
# A class declared ahead (`class View;`, `struct Foo;`) and a class defined (`class View {`, with
# a base list or `final` between).
fwd_re = re.compile(r'\b(?:class|struct)\s+(\w+)\s*;')
def_re = re.compile(r'\b(?:class|struct)\s+(?:\w+\s+)?(\w+)\s*(?:final\s*)?(?::[^;{()]*)?\{')
sources = []          # (path, module, lines) of every module source
for root in ROOTS:
    for d, _, files in os.walk(root):
        for f in sorted(files):
            if not f.endswith((".cpp", ".c", ".h", ".hpp", ".inl")):
                continue
            src = os.path.join(d, f)
            mod = module_of_file(src)
            if mod is None:
                continue
            with open(src, errors="replace") as fh:
                lines = fh.readlines()
            sources.append((src, mod, lines))
            for no, text in enumerate(lines, 1):
                    mm = inc_re.match(text)
                    if not mm:
                        continue
                    target = resolve(mm.group(1), src)
                    if not target:
                        continue
                    tmod = module_of_file(target)
                    if tmod is None or tmod == mod:
                        continue
                    edges.setdefault((mod, tmod), f"{src}:{no}")
                    if upward(mod, tmod):
                        problem(f"{src}:{no}: {mod} ({lname(mod)}) includes {mm.group(1)} "
                                f"of {tmod} ({lplace(mod, tmod)})", mod, tmod)

# Classes declared ahead: a module that names a class only a higher module defines holds that
# module's objects by pointer, an upward edge no include shows.
def strip_code(text):
    text = re.sub(r"//[^\n]*|/\*.*?\*/", lambda c: "\n" * c.group(0).count("\n") or " ", text,
                  flags=re.S)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
# A declaration ahead that says "// handle" on its line names a pointer the module only keeps or
# passes on for the class's owner (the local player's vehicle, a cell given back to the terrain):
# no edge, listed by --summary.
handle_re = re.compile(r"//\s*handle\b")
handles = []
class_owners = {}
stripped = {}
for src, mod, lines in sources:
    code = strip_code("".join(lines))
    stripped[src] = code
    for m in def_re.finditer(code):
        class_owners.setdefault(m.group(1), set()).add(mod)
for src, mod, lines in sources:
    code = stripped[src]
    for no, text in enumerate(code.split("\n"), 1):
        if weak_re.search(text):
            problems.append(f"{src}:{no}: {mod} ({lname(mod)}) makes a weak definition "
                            "(define each function once, in its owner)")
    for m in fwd_re.finditer(code):
        owners = class_owners.get(m.group(1))
        if not owners or mod in owners:
            continue
        no = code.count("\n", 0, m.start()) + 1
        if handle_re.search(lines[no - 1]):
            # Named a handle on its line: passed through or kept for the owner, never used here.
            handles.append(f"{src}:{no}: {mod} keeps {m.group(1)} of {', '.join(sorted(owners))} as a handle")
            continue
        for o in sorted(owners):
            edges.setdefault((mod, o), f"{src}:{no}")
        if all(upward(mod, o) for o in owners):
            where = ", ".join(f"{o} ({lplace(mod, o)})" for o in sorted(owners))
            problem(f"{src}:{no}: {mod} ({lname(mod)}) declares class {m.group(1)} ahead, "
                    f"defined only by {where}", mod, *owners)

# Symbols: what each module library uses that only a library above it defines.
notes = []
def symbol_pass(build):
    libs = {}
    for name, m in modules.items():
        for p in m["parts"]:
            lib = os.path.join(build, p["dir"], f"lib{name}.a")
            if os.path.isfile(lib):
                libs[name] = lib
    if not libs:
        return False
    defined, used, strong, weak = {}, {}, {}, {}
    for name, lib in sorted(libs.items()):
        out = subprocess.run(["nm", "-P", "-g", lib], capture_output=True, text=True)
        if out.returncode != 0:
            problems.append(f"{lib}: nm failed: {out.stderr.strip()}")
            continue
        own, uses, weak_own = set(), set(), set()
        for line in out.stdout.splitlines():
            parts = line.split()
            if len(parts) < 2 or line.endswith(":"):
                continue
            (uses if parts[1] in "Uwv" else own).add(parts[0])
            if parts[1] in "WV":
                weak_own.add(parts[0])
            elif parts[1] not in "Uwv":
                strong.setdefault(parts[0], set()).add(name)
        for s in own:
            defined.setdefault(s, set()).add(name)
        used[name] = uses - own
        weak[name] = weak_own
    upward_uses = []
    for name, uses in sorted(used.items()):
        for s in sorted(uses):
            # The one library that defines it strongly is what this one depends on: an edge for
            # the circle search.
            firm = strong.get(s, set()) - {name}
            if len(firm) == 1:
                edges.setdefault((name, next(iter(firm))), f"{libs[name]} (symbols)")
            owners = defined.get(s)
            if owners and all(upward(name, o) for o in owners):
                upward_uses.append((name, s, sorted(owners)))
    # A weak definition that a higher library's strong one replaces at the link: the lower
    # module's default is never what runs in the program.
    overridden = []
    for name, ws in sorted(weak.items()):
        for s in sorted(ws):
            above = sorted(o for o in strong.get(s, ()) if o != name and upward(name, o))
            if above:
                overridden.append((name, s, above))
    plain = {}
    named = [s for _, s, _ in upward_uses + overridden]
    if named and shutil.which("c++filt"):
        out = subprocess.run(["c++filt"], input="\n".join(named), capture_output=True, text=True).stdout.splitlines()
        plain = dict(zip(named, out))
    for name, s, owners in overridden:
        where = ", ".join(f"{o} ({lplace(name, o)})" for o in owners)
        problem(f"{libs[name]}: {name} ({lname(name)}) defines {plain.get(s, s)} weakly, and {where} "
                "replaces it at the link", name, *owners)
    for name, s, owners in upward_uses:
        where = ", ".join(f"{o} ({lplace(name, o)})" for o in owners)
        problem(f"{libs[name]}: {name} ({lname(name)}) uses {plain.get(s, s)}, defined only by {where}",
                name, *owners)
    notes.append(f"layers: symbols of {len(libs)} module libraries in {build}/ read")
    return True

if symbols:
    if not shutil.which("nm"):
        notes.append("layers: no nm: the symbol pass is skipped")
    elif not [b for b in builds if symbol_pass(b)]:
        notes.append(f"layers: no module library built in {', '.join(b + '/' for b in builds)}: "
                     "the symbol pass is skipped (build first to check the symbols)")
for n in notes:
    print(n, file=sys.stderr)

# Circles: strongly connected components of more than one module.
graph = {}
for a, b in edges:
    graph.setdefault(a, set()).add(b)
index, low, stack, on, comps, counter = {}, {}, [], set(), [], [0]
def strong(v):
    index[v] = low[v] = counter[0]; counter[0] += 1
    stack.append(v); on.add(v)
    for w in graph.get(v, ()):
        if w not in index:
            strong(w); low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop(); on.discard(w); comp.append(w)
            if w == v:
                break
        if len(comp) > 1:
            comps.append(sorted(comp))
sys.setrecursionlimit(10000)
for v in sorted(set(a for a, _ in edges) | set(b for _, b in edges)):
    if v not in index:
        strong(v)
for comp in comps:
    inner = [f"{a} -> {b} ({edges[(a, b)]})" for (a, b) in sorted(edges) if a in comp and b in comp]
    problem("circle between modules " + ", ".join(comp) + ": " + "; ".join(inner), *comp)

if summary:
    for (a, b), where in sorted(edges.items()):
        print(f"{a} ({lname(a)}) -> {b} ({lname(b)})   first at {where}")
    for h in handles:
        print(h)
if deferred:
    if summary:
        for p in deferred:
            print("not yet enforced: " + p)
    print(f"layers: {len(deferred)} dependencies or circles inside layers not enforced "
          f"(--inside {','.join(sorted(inside))})", file=sys.stderr)
if problems:
    for p in problems:
        print(p)
    inside = sum(1 for p in problems if ", above " in p)
    print(f"layers: {len(problems)} upward dependencies, includes, symbols or circles ({inside} of them inside "
          f"an ordered layer)", file=sys.stderr)
    sys.exit(1)
print("layers: every module depends downward only" if not deferred else
      "layers: every enforced dependency goes downward only")
PY
