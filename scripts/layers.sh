#!/usr/bin/env bash
# Checks that the modules depend downward only. Reads the layer table (cmake/layers.cmake), every
# module's declared dependencies (qx3_module DEPS and PRIVATE_DEPS, and every link any CMake file of
# the tree makes: target_link_libraries credited to the module whose target (or part's target) it
# names, through aliases and libraries that stand for modules, link_libraries over a module's
# folder, a link property set on a target, another library's objects in its sources; variables
# expanded from set() and list(APPEND/PREPEND/INSERT) in the same file, and any variable it cannot
# read refused) and every #include of the sources under src/, platform/, kaui/
# and imap/ (quoted or in angle brackets), and fails with a list of each dependency or include that
# names a module of a higher layer, or of the same layer listed after it when the table orders that
# layer (file, line, module and its layer, target and its layer), of each class of a higher module
# that a source names ahead (`class View;`, `void show(class View*);`) to hold it by pointer unless
# the line marks it `// handle` and docs/architecture.md lists it in its block of handles (a mark
# the page does not list fails, and so does a listed one no source marks), of each weak symbol in
# a module's source in any form (attributes, #pragma weak, the assembler's .weak: one owner defines
# each function, with no default for a higher module to replace), and of each circle between
# modules. Tests and tools are not checked, except for the links they make to module targets.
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

# CMake text is read command by command, comments left out. A variable's value is everything the
# file gives it with set() and list(APPEND / PREPEND / INSERT), in any order (a value a later set()
# replaces still counts: the check errs on the side of an edge); a variable the file changes any
# other way (another list() operation, string(), file(), foreach() ...) or never sets is one the
# check cannot read.
def cmake_code(text):
    """CMake text without comments (# outside quotes to the line's end, #[[ ]] blocks), lines kept."""
    text = re.sub(r"#\[(=*)\[.*?\]\1\]", lambda c: "\n" * c.group(0).count("\n"), text, flags=re.S)
    out = []
    for line in text.split("\n"):
        quoted, i = False, 0
        while i < len(line):
            if line[i] == "\\":
                i += 1
            elif line[i] == '"':
                quoted = not quoted
            elif line[i] == "#" and not quoted:
                line = line[:i]
                break
            i += 1
        out.append(line)
    return "\n".join(out)

cmd_re = re.compile(r"\b(\w+)\s*\(((?:[^()]|\([^()]*\))*)\)")
tok_re = re.compile(r'"((?:\\.|[^"\\])*)"|([^\s"]+)')
# Commands that only read the variables they name.
READERS = {"if", "elseif", "while", "message", "qx3_module", "qx3_test", "target_link_libraries",
           "link_libraries", "set", "list"}

class CMakeFile:
    def __init__(self, path, text=None):
        self.path = path
        code = cmake_code(open(path).read() if text is None else text)
        self.text = code
        self.cmds = []    # (command in lower case, arguments, line)
        for m in cmd_re.finditer(code):
            toks = [t.group(1) if t.group(1) is not None else t.group(2)
                    for t in tok_re.finditer(m.group(2))]
            self.cmds.append((m.group(1).lower(), toks, code.count("\n", 0, m.start()) + 1))
        self.vals, self.opaque = {}, set()
        for name, toks, _ in self.cmds:
            if name == "set" and toks:
                vals = toks[1:]
                for stop in ("CACHE", "PARENT_SCOPE"):
                    if stop in vals:
                        vals = vals[:vals.index(stop)]
                self.vals.setdefault(toks[0], []).extend(vals)
            elif name == "list" and len(toks) >= 2:
                op, var = toks[0], toks[1]
                if op in ("APPEND", "PREPEND"):
                    self.vals.setdefault(var, []).extend(toks[2:])
                elif op == "INSERT":
                    self.vals.setdefault(var, []).extend(toks[3:])
                else:
                    # Filtered, removed, transformed, or an output: what is left is not read here.
                    self.opaque.add(var)
                    if op in ("LENGTH", "GET", "JOIN", "FIND", "SUBLIST"):
                        self.opaque.add(toks[-1])
                    if "OUTPUT_VARIABLE" in toks[:-1]:
                        self.opaque.add(toks[toks.index("OUTPUT_VARIABLE") + 1])
            elif name not in READERS:
                self.opaque.update(t for t in toks if re.fullmatch(r"\w+", t))

    def expand(self, tok, seen=()):
        """(values, unreadable pieces) of one argument: its variables expanded, lists split."""
        vals, bad = [], []
        for piece in tok.split(";"):
            v = re.fullmatch(r"\$\{(\w+)\}", piece)
            if v and v.group(1) in seen:
                continue
            if v and v.group(1) in self.vals and v.group(1) not in self.opaque:
                for t in self.vals[v.group(1)]:
                    a, b = self.expand(t, seen + (v.group(1),))
                    vals += a
                    bad += b
            elif "$" in piece:
                bad.append(piece)
            elif piece:
                vals.append(piece)
        return vals, bad

def cmake_files(top):
    """Every CMake file of the tree under top (build folders and hidden folders left out)."""
    for d, dirs, files in os.walk(top):
        dirs[:] = sorted(x for x in dirs if not x.startswith(".")
                         and not os.path.isfile(os.path.join(d, x, "CMakeCache.txt")))
        for f in sorted(files):
            if f == "CMakeLists.txt" or f.endswith(".cmake"):
                yield os.path.normpath(os.path.join(d, f))

table = CMakeFile("cmake/layers.cmake").vals
layers = table["QX3_LAYERS"]
layer_of = {}
rank = {}             # module -> place inside its layer, for the ordered layers only
for i, name in enumerate(layers):
    for j, mod in enumerate(table.get("QX3_LAYER_" + name, [])):
        layer_of[mod] = i
        if name in table.get("QX3_ORDERED_LAYERS", []):
            rank[mod] = j

def unreadable(path, line, piece):
    problems.append(f"{path}:{line}: module dependency {piece} is a variable this check cannot read "
                    "(set it in the same file, or name the modules)")

# Modules, their folders, their declared dependencies and the sources of split folders. A module
# that spans several folders (qx3_module PART) has one part in each, built as the target NAME_PART.
# name -> {"deps": [(module, line, path)], "named": [(what DEPS names, line, path)],
#          "parts": [{"dir", "files": set or None, "cmake"}]}
modules = {}
target_module = {}    # a module's target or a part's -> the module
problems = []
for root in ROOTS:
    for d, _, files in os.walk(root):
        if "CMakeLists.txt" not in files:
            continue
        path = os.path.join(d, "CMakeLists.txt")
        cm = CMakeFile(path)
        if "LINK_INTERFACE_MULTIPLICITY" in cm.text:
            problems.append(f"{path}: LINK_INTERFACE_MULTIPLICITY (the libraries must link in one pass)")
        for cmd, toks, line in cm.cmds:
            if cmd != "qx3_module":
                continue
            name, part, section, deps, files_, excl = None, None, None, [], None, set()
            for t in toks:
                if t in ("NAME", "PART", "DEPS", "PRIVATE_DEPS", "SOURCES", "FILES", "EXCLUDE"):
                    section = t
                    continue
                vals, bad = cm.expand(t)
                if section == "NAME":
                    name = t
                elif section == "PART":
                    part = t
                elif section in ("DEPS", "PRIVATE_DEPS"):
                    deps += vals
                    for b in bad:
                        unreadable(path, line, b)
                elif section == "FILES":
                    files_ = (files_ or set()) | set(vals)
                elif section == "EXCLUDE":
                    excl |= set(vals)
            m = modules.setdefault(name, {"deps": [], "parts": [], "named": []})
            m["named"] += [(x, line, path) for x in deps]
            m["parts"].append({"dir": d, "files": files_, "cmake": path})
            target_module[name] = name
            if part:
                target_module[f"{name}_{part}"] = name

# Links, wherever a CMake file of the tree makes them: each library a module's target (or one of
# its parts') links is a dependency of that module, whichever folder says so; a library that is no
# module stands for the modules it links in turn (an interface library of several modules);
# link_libraries() links every target of its folder and the folders below; a link property set on a
# target and another library's objects added to its sources count as links. A link whose target the
# check cannot read is refused outside tests/, tools/ and cmake/ (whose targets are test programs,
# tools and the module functions' arguments).
links = {}            # target -> [(its items, CMakeFile, line)]
alias = {}
for path in cmake_files("."):
    cm = CMakeFile(path)
    for cmd, toks, line in cm.cmds:
        if cmd == "add_library" and len(toks) == 3 and toks[1] == "ALIAS":
            alias[toks[0]] = toks[2]
        elif cmd == "target_link_libraries" and toks:
            targets, bad = cm.expand(toks[0])
            if bad and path.split(os.sep)[0] not in ("tests", "tools", "cmake"):
                problems.append(f"{path}:{line}: a link names its target by {bad[0]}, which this check "
                                "cannot read (name the target, or set it in the same file)")
            for t in targets:
                links.setdefault(t, []).append((toks[1:], cm, line))
        elif cmd in ("set_property", "set_target_properties") and toks:
            # A target's link property set outright: set_property(TARGET t... [APPEND] PROPERTY
            # LINK_LIBRARIES items), set_target_properties(t... PROPERTIES LINK_LIBRARIES items).
            if cmd == "set_property":
                if toks[0] != "TARGET" or "PROPERTY" not in toks:
                    continue
                at = toks.index("PROPERTY")
                names, pairs = toks[1:at], [toks[at + 1:]]
            else:
                if "PROPERTIES" not in toks:
                    continue
                at = toks.index("PROPERTIES")
                rest = toks[at + 1:]
                names, pairs = toks[:at], [rest[i:i + 2] for i in range(0, len(rest), 2)]
            for pair in pairs:
                if pair and pair[0] in ("LINK_LIBRARIES", "INTERFACE_LINK_LIBRARIES"):
                    for t in names:
                        if t != "APPEND" and t != "APPEND_STRING":
                            for n in cm.expand(t)[0]:
                                links.setdefault(n, []).append((pair[1:], cm, line))
        elif cmd == "target_sources" and toks:
            # Another library's objects compiled into a target link it as surely as a link does.
            for t in cm.expand(toks[0])[0]:
                for tok in toks[1:]:
                    for lib in re.findall(r"\$<TARGET_OBJECTS:([\w:]+)>", tok):
                        links.setdefault(t, []).append(([lib], cm, line))
        elif cmd == "link_libraries":
            here = os.path.dirname(path)
            for n, m in modules.items():
                if any(here == "" or (p["dir"] + os.sep).startswith(here + os.sep) for p in m["parts"]):
                    links.setdefault(n, []).append((toks, cm, line))

KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES",
            "debug", "optimized", "general"}
def module_of_target(t, seen=()):
    while t in alias and t not in seen:
        seen += (t,)
        t = alias[t]
    return target_module.get(t)

def reached(lib, seen):
    """(modules, unreadable pieces with their place) the library lib stands for: itself if a module,
    else whatever it links, through further libraries that are no module."""
    mod = module_of_target(lib)
    if mod:
        return [mod], []
    if lib in seen:
        return [], []
    mods, bad = [], []
    for items, cm, line in links.get(lib, []):
        for tok in items:
            if tok in KEYWORDS:
                continue
            vals, b = cm.expand(tok)
            bad += [(x, f"{cm.path}:{line}") for x in b]
            for v in vals:
                a, b2 = reached(v, seen | {lib})
                mods += a
                bad += b2
    return mods, bad

def depend(name, lib, line, path):
    """Module name depends on lib (a module, a part of one, or a library standing for modules)."""
    mods, bad = reached(lib, {name})
    m = modules[name]
    m["deps"] += [(x, line, path) for x in mods if x != name]
    for piece, where in bad:
        if where == f"{path}:{line}":
            unreadable(path, line, piece)
        else:
            problems.append(f"{path}:{line}: module {name} links {lib}, which links {piece} ({where}), "
                            "a variable this check cannot read")

for name in list(modules):
    for dep, line, path in modules[name]["named"]:
        depend(name, dep, line, path)
for target, entries in links.items():
    name = module_of_target(target)
    if not name:
        continue
    for items, cm, line in entries:
        for tok in items:
            if tok in KEYWORDS:
                continue
            vals, bad = cm.expand(tok)
            for b in bad:
                unreadable(cm.path, line, b)
            for v in vals:
                depend(name, v, line, cm.path)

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

# Classes named ahead: a module that names a class only a higher module defines holds that
# module's objects by pointer, an upward edge no include shows. It names one by declaring it ahead
# (`class View;`) or by an elaborated type in any declaration (`void show(class View*);`,
# `struct Cell* cell;`); a template's parameters (`template <class T>`) name no class.
def strip_code(text, strings=False):
    """Code without comments (lines kept) and, unless strings, with its literals emptied."""
    def blank(c):
        s = c.group(0)
        if s.startswith(("//", "/*")):
            return "\n" * s.count("\n") or " "
        return s if strings else s[0] * 2
    return re.sub(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\\n])*\"|'(?:\\.|[^'\\\n])*'", blank, text, flags=re.S)
# A weak symbol in a module's source: a default another module's definition replaces, or a
# reference that is null unless some other module defines it. Any GNU attribute list or C++
# attribute that holds weak (or weakref), #pragma weak, and the assembler's .weak.
weak_re = re.compile(r"__attribute__\s*\(\((?:[^()]|\([^()]*\))*?\b(?:__)?weak(?:ref)?(?:__)?\b"
                     r"|\[\[(?:[^\[\]]|\[[^\[\]]*\])*?\b(?:__)?weak(?:ref)?(?:__)?\b"
                     r"|^[ \t]*#[ \t]*pragma[ \t]+weak\b", re.M)
asm_weak_re = re.compile(r"\b(?:asm|__asm__|__asm)\b[^;]*?\.weak(?:ref)?\b")
# A class named (`class View`, `struct a::Cell`) and a class defined (`class View {`, with a base
# list or `final` between).
named_re = re.compile(r"\b(?:class|struct|union)\s+((?:\w+\s*::\s*)*\w+)\s*(.?)")
def_re = re.compile(r'\b(?:class|struct|union)\s+(?:\w+\s+)?(\w+)\s*(?:final\s*)?(?::[^;{()]*)?\{')
def template_params(code):
    """The spans of every template parameter list (`template <class T, class U = V>`)."""
    spans = []
    for m in re.finditer(r"\btemplate\s*<", code):
        depth, i = 1, m.end()
        while i < len(code) and depth:
            depth += {"<": 1, ">": -1}.get(code[i], 0)
            i += 1
        spans.append((m.end(), i))
    return spans
# A declaration whose line says "// handle" names a pointer the module only keeps or passes on for
# the class's owner (the local player's vehicle, a cell given back to the terrain): no edge, as
# long as docs/architecture.md lists it ("file: Class" in its block of handles), and listed by
# --summary. A mark the page does not list fails, and so does a listed one no source marks.
handle_re = re.compile(r"//\s*handle\b")
DOC = "docs/architecture.md"
listed = {}           # (file, class) -> line of the page
if os.path.isfile(DOC):
    doc = open(DOC).read()
    block = re.search(r"^```handles\n(.*?)^```", doc, re.S | re.M)
    if block:
        first = doc.count("\n", 0, block.start(1)) + 1
        for i, entry in enumerate(block.group(1).splitlines()):
            if entry.strip():
                f, _, cls = entry.partition(":")
                listed[(os.path.normpath(f.strip()), cls.strip())] = first + i
handles = []
marked = set()
class_owners = {}
stripped = {}
for src, mod, lines in sources:
    text = "".join(lines)
    code = strip_code(text)
    stripped[src] = code
    for m in def_re.finditer(code):
        class_owners.setdefault(m.group(1), set()).add(mod)
    with_strings = strip_code(text, strings=True)
    for where, m in [(code, m) for m in weak_re.finditer(code)] + \
                    [(with_strings, m) for m in asm_weak_re.finditer(with_strings)]:
        no = where.count("\n", 0, m.start()) + 1
        problems.append(f"{src}:{no}: {mod} ({lname(mod)}) makes a weak definition "
                        "(define each function once, in its owner)")
for src, mod, lines in sources:
    code = stripped[src]
    params = template_params(code)
    for m in named_re.finditer(code):
        after = m.group(2)
        if after == "{" or (after == ":" and code[m.end(2):m.end(2) + 1] != ":"):
            continue      # a definition
        if re.search(r"\benum\s*$", code[max(0, m.start() - 16):m.start()]):
            continue      # enum class
        if any(a <= m.start() < b for a, b in params):
            continue
        name = re.split(r"\s*::\s*", m.group(1))[-1]
        owners = class_owners.get(name)
        if not owners or mod in owners:
            continue
        no = code.count("\n", 0, m.start()) + 1
        if handle_re.search(lines[no - 1]):
            # Named a handle on its line: passed through or kept for the owner, never used here.
            marked.add((os.path.normpath(src), name))
            if (os.path.normpath(src), name) in listed:
                handles.append(f"{src}:{no}: {mod} keeps {name} of {', '.join(sorted(owners))} as a handle")
                continue
            problems.append(f"{src}:{no}: {mod} ({lname(mod)}) marks {name} of {', '.join(sorted(owners))} "
                            f"a handle that {DOC} does not list (add \"{src}: {name}\" to its handles, "
                            "or depend downward)")
            continue
        for o in sorted(owners):
            edges.setdefault((mod, o), f"{src}:{no}")
        if all(upward(mod, o) for o in owners):
            where = ", ".join(f"{o} ({lplace(mod, o)})" for o in sorted(owners))
            problem(f"{src}:{no}: {mod} ({lname(mod)}) declares class {name} ahead, "
                    f"defined only by {where}", mod, *owners)
for (f, cls), no in sorted(listed.items()):
    if (f, cls) not in marked:
        problems.append(f"{DOC}:{no}: the handle \"{f}: {cls}\" is marked nowhere (no declaration of "
                        f"{cls} in {f} says // handle): take it off the list")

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
