#!/usr/bin/env bash
# Should a src/pending stand-in library come back, lists the stand-ins the program links from it,
# each with the module whose header declares it, and checks the rule they live by (a weak
# definition in a module's sources, the other form a stand-in takes, fails scripts/layers.sh):
#   - a stand-in whose name is also defined for real anywhere in the program's libraries is dead
#     (or worse, hides the real one from the program): the check fails;
#   - a stand-in must stand in for a function some module header declares (the owner's name for
#     it): a name no header declares fails the check.
# Usage: scripts/standins.sh [build folder]   (build/ by default; the program must be built there).
# Quiet mode (QX3_STANDINS_QUIET=1) prints only the summary and the failures.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
PROGRAM="$BUILD/qx3ol"
PENDING="$BUILD/src/pending/libpending.a"
if [ ! -x "$PROGRAM" ]; then
  echo "standins: $PROGRAM is not built" >&2
  exit 2
fi
if [ ! -f "$PENDING" ]; then
  echo "standins: no src/pending library in $BUILD: nothing stands in"
  exit 0
fi

# Every module library the program links, src/pending's aside (tools and tests are not the program).
mapfile -t LIBS < <(find "$BUILD/src" "$BUILD/kaui" "$BUILD/imap" "$BUILD/platform" -name 'lib*.a' \
  ! -path "$PENDING" 2>/dev/null | sort)
MAIN_OBJECTS=$(find "$BUILD/CMakeFiles/qx3ol.dir" -name '*.o' 2>/dev/null || true)

python3 - "$PROGRAM" "$PENDING" "${QX3_STANDINS_QUIET:-0}" "$MAIN_OBJECTS" "${LIBS[@]}" <<'PY'
import os, re, subprocess, sys

program, pending, quiet, main_objects, libs = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4].split(), sys.argv[5:]

def nm(paths, demangle=False):
    """(file, kind, name) of every global symbol defined in the given archives or objects."""
    args = ["nm", "-A", "--defined-only", "--no-sort"] + (["-C"] if demangle else []) + paths
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        # "archive:member.o:0000000000000000 W name" (objects: "file.o:address W name")
        m = re.match(r"^(.*?):\s*[0-9a-fA-F]*\s+([A-Za-z])\s+(.*)$", line)
        if m:
            yield m.group(1), m.group(2), m.group(3)

GLOBAL = set("TWVDBRGSCu")
# Stand-ins: every global definition of src/pending (a name may stand in twice, in two files).
standins = {}
for where, kind, name in nm([pending]):
    # Vtables, type data and guards come with a definition; names under "__" are the compiler's
    # and the sanitizers' own (ODR indicators).
    if kind in GLOBAL and not name.startswith(("_ZTV", "_ZTI", "_ZTS", "_ZGV", "__")):
        member = where.split(":")[-1].replace(".cpp.o", ".cpp")
        standins.setdefault(name, []).append((kind, member))

# Real definitions: the program's other libraries and its main object.
real = {}
for where, kind, name in nm(libs + main_objects):
    if name in standins and kind in GLOBAL:
        real.setdefault(name, []).append(where.split("/")[-1])

# What the program links: names the executable defines.
linked = {name for _, kind, name in nm([program]) if kind in GLOBAL or kind in "tw"}

def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return dict(zip(names, out.splitlines()))

pretty = demangle(sorted(standins))

def base_name(signature):
    """The unqualified function or variable name of a demangled signature."""
    head = signature.split("(")[0].strip()
    return re.split(r"::|\s", head)[-1]

# The module headers: every .h of the modules (src/pending has none of its own).
headers = {}
for top in ("src", "kaui", "imap", "platform"):
    for root, _, files in os.walk(top):
        if root.startswith("src/pending"):
            continue
        for f in files:
            if f.endswith(".h"):
                path = os.path.join(root, f)
                with open(path, encoding="utf-8", errors="replace") as h:
                    headers[path] = h.read()

def module_of(path):
    parts = path.split("/")
    if parts[0] == "src":
        return parts[1]
    if parts[0] in ("kaui", "imap"):
        return parts[0]
    return "platform/" + parts[1]

def declaring_module(name, function):
    # A function is declared with its argument list; a variable by its name.
    pattern = re.compile(r"\b" + re.escape(name) + (r"\s*\(" if function else r"\b"))
    found = sorted({module_of(p) for p, text in headers.items() if pattern.search(text)})
    return found

# The modules by the prefixes of their names; the simulation core's parts (ml, veh, fp, gr2 layer,
# weap, fx) are one module, sim.
MODULES = {"app", "parse", "str", "memmac", "dorv", "client", "ogl", "ob", "rn", "trn", "sim", "pers",
           "ui", "map", "sky", "lua", "kaui", "imap", "base"}
PART_PREFIXES = {"ml": "sim", "veh": "sim", "fp": "sim", "gr2": "sim", "weap": "sim", "fx": "sim"}

def owner_of(name):
    """The module a name's prefix names (vehtypeX and vehX both belong to veh), or None."""
    m = re.match(r"[a-z0-9]+", name)
    prefix = m.group(0) if m else ""
    for length in range(len(prefix), 0, -1):
        if prefix[:length] in PART_PREFIXES:
            return PART_PREFIXES[prefix[:length]]
        if prefix[:length] in MODULES:
            return prefix[:length]
    return None

rows, dead, undeclared = [], [], []
for mangled in sorted(standins, key=lambda n: pretty[n]):
    signature = pretty[mangled]
    name = base_name(signature)
    modules = declaring_module(name, "(" in signature)
    for kind, member in standins[mangled]:
        if mangled in real:
            dead.append((signature, member, real[mangled]))
            continue
        if not modules:
            undeclared.append((signature, member))
        if mangled in linked:
            owner = owner_of(name)
            if owner in modules or (owner is None and modules):
                module = owner or modules[0]
            elif modules:
                # Declared only by a caller's header: the owner has still to declare it.
                module = (owner or "?") + "(in " + ",".join(modules) + ")"
            else:
                module = "?"
            rows.append((module, signature, member, "weak" if kind in "WV" else "strong"))

if not quiet:
    print("Stand-ins the program links from src/pending (owner module, function, file):")
    for module, signature, member, strength in sorted(rows):
        print(f"  {module:10} {signature}  [{member}{', strong' if strength == 'strong' else ''}]")
counts = {}
elsewhere = 0
for module, *_ in rows:
    owner = module.split("(")[0]
    counts[owner] = counts.get(owner, 0) + 1
    elsewhere += "(" in module
print("standins: %d linked (%s)" % (len(rows), ", ".join(f"{m} {n}" for m, n in sorted(counts.items())) or "none"))
if elsewhere:
    print("standins: %d of them are declared only by a caller's header, not by their owner's" % elsewhere)

failed = False
for signature, member, where in dead:
    print(f"standins: {signature} in src/pending/{member} is also defined for real ({', '.join(sorted(set(where)))}): "
          "delete the stand-in", file=sys.stderr)
    failed = True
for signature, member in undeclared:
    print(f"standins: {signature} in src/pending/{member} is declared by no module header: "
          "a stand-in stands in only for a declared function", file=sys.stderr)
    failed = True
sys.exit(1 if failed else 0)
PY
