#!/usr/bin/env bash
# Lists the services the modules reach up through and counts them:
#  - each service table (a struct named *_SERVICE or *_OPS with function-pointer members) and its
#    entries; each sink (a setter of a function type named *SINK or *RESOLVER, with the other
#    function setters its header declares beside it);
#  - the installation records the start-up check reads (`Service` in app/core/services.h);
#  - every other struct of function pointers, with where it is set, so that a table that reaches up
#    under another name shows;
#  - the lines of wiring: the whole of each service's own header and source (a *service.h/.cpp
#    that declares a service table or defines an installation record, client/nethandlers.*, the
#    appcore sinks and records), every fill file (*uplinks*.cpp), and in any other file the block
#    of a service table's declaration, each table of a service type, each installation record and
#    each line that installs a service.
# Usage: bash scripts/services.sh [--files]   (--files: the wiring lines file by file)
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'PY'
import os, re, sys

show_files = "--files" in sys.argv[1:]
sources = []
for root, _, files in os.walk("src"):
    for f in files:
        if f.endswith((".h", ".cpp")):
            sources.append(os.path.join(root, f))
sources.sort()
text = {p: open(p, encoding="utf-8", errors="replace").read() for p in sources}

FN_MEMBER = re.compile(r"\(\s*\*\s*\w*\s*\)\s*\(")
STRUCT = re.compile(r"^(?:struct|class)\s+(\w+)\s*(?:\{|$)", re.M)


def block_end(lines, start):
    """Index of the line that closes the brace block opened at or after lines[start]."""
    depth, opened = 0, False
    for i in range(start, len(lines)):
        for ch in lines[i]:
            if ch == "{":
                depth, opened = depth + 1, True
            elif ch == "}":
                depth -= 1
        if opened and depth <= 0:
            return i
    return len(lines) - 1


# Structs of function pointers, and where each is declared.
structs = {}
for path in sources:
    if not path.endswith(".h"):
        continue
    lines = text[path].split("\n")
    for i, line in enumerate(lines):
        m = STRUCT.match(line)
        if not m:
            continue
        end = block_end(lines, i)
        members = sum(1 for l in lines[i:end + 1] if FN_MEMBER.search(l))
        if members:
            structs[m.group(1)] = (path, i, end, members)

service_types = sorted(n for n in structs if n.endswith(("_SERVICE", "_OPS")))

# Sinks: function types named *SINK or *RESOLVER; their header's setters of function types.
sink_types, sinks = set(), []
for path in sources:
    if not path.endswith(".h"):
        continue
    for m in re.finditer(r"typedef[^;]*\(\s*\*\s*(\w*(?:SINK|RESOLVER))\s*\)", text[path]):
        sink_types.add(m.group(1))
for path in sources:
    if not path.endswith(".h"):
        continue
    body = text[path]
    if not any(re.search(r"typedef[^;]*\(\s*\*\s*%s\s*\)" % t, body) for t in sink_types):
        continue
    setters = []
    for m in re.finditer(r"^[\w:<>\*& ]+?\b(\w+)\s*\(([^;{]*)\)\s*;", body, re.M):
        params = m.group(2)
        if m.group(0).lstrip().startswith("typedef"):
            continue
        if any(re.search(r"\b%s\b" % t, params) for t in sink_types) or FN_MEMBER.search(params):
            setters.append(m.group(1))
    sinks.append((path, setters))

records = []
for path in sources:
    for m in re.finditer(r"\bService\s*(?:\w+\s*)?\(\s*\"([^\"]+)\"\s*\)", text[path]):
        records.append((path, m.group(1)))

# Wiring lines.
def own_file(path):
    name = os.path.basename(path)
    if "uplinks" in name and name.endswith(".cpp"):
        return True
    if path in ("src/client/nethandlers.h", "src/client/nethandlers.cpp"):
        return True
    if re.match(r"src/app/core/(services|chatsink|lessonsink|shellservice)\.(h|cpp)$", path):
        return True
    if re.search(r"service\.(h|cpp)$", name):
        body = text[path]
        declares = any(structs[t][0] == path for t in service_types)
        return declares or re.search(r"\bService\s*(?:\w+\s*)?\(\s*\"", body) is not None
    return False

INSTALL = re.compile(r"\b(\w+ServiceInstall|\w+ServiceFill|chatSetSink|lessonSetSink|lessonSetRunningQuery|"
                     r"locSetResolver|vehSetPhysicsOps)\s*\(")
table_def = re.compile(r"^\s*(?:static\s+)?(?:const\s+)?(?:static\s+)?(%s)\s+\w+\s*(?:=\s*)?\{" %
                       "|".join(service_types)) if service_types else None
per_file = {}
for path in sources:
    lines = text[path].split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if own_file(path):
        per_file[path] = len(lines)
        continue
    counted = set()
    for t in service_types:
        p, start, end, _ = structs[t]
        if p == path:
            # The declaration with the comment block right above it.
            first = start
            while first > 0 and lines[first - 1].lstrip().startswith("//"):
                first -= 1
            counted.update(range(first, end + 1))
    i = 0
    while i < len(lines):
        line = lines[i]
        if table_def and table_def.match(line):
            end = block_end(lines, i)
            counted.update(range(i, end + 1))
            i = end + 1
            continue
        if INSTALL.search(line) or re.search(r"\bService\s*(?:\w+\s*)?\(\s*\"", line):
            counted.add(i)
        i += 1
    if counted:
        per_file[path] = len(counted)

print("Service tables (entries = function-pointer members):")
entries = 0
for t in service_types:
    path, _, _, n = structs[t]
    entries += n
    print("  %-26s %3d  %s" % (t, n, path))
print("Sinks (entries = the function setters beside the sink type):")
for path, setters in sinks:
    entries += len(setters)
    print("  %-26s %3d  %s" % (", ".join(setters), len(setters), path))
print("Services: %d (%d tables, %d sinks); entries: %d" %
      (len(service_types) + len(sinks), len(service_types), len(sinks), entries))
print("Installation records the start-up check reads: %d" % len(records))
for path, name in records:
    print("  %s  (%s)" % (name, path))
others = sorted(n for n in structs if n not in service_types)
print("Other structs of function pointers (set by their own module or passed as an argument):")
for n in others:
    path, _, _, members = structs[n]
    print("  %-26s %3d  %s" % (n, members, path))
total = sum(per_file.values())
print("Lines of wiring: %d in %d files" % (total, len(per_file)))
if show_files:
    for path in sorted(per_file, key=lambda p: -per_file[p]):
        print("  %5d  %s%s" % (per_file[path], path, "" if own_file(path) else "  (blocks)"))
PY
