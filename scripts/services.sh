#!/usr/bin/env bash
# Lists every way a module reaches up to a higher one and counts them, over src/, platform/, kaui/
# and imap/ (the modules and their layers from each folder's qx3_module and cmake/layers.cmake):
#  - each service table (a struct named *_SERVICE or *_OPS, at any indentation or in a namespace,
#    with callback members: function pointers, typedef'd function pointers, std::function) and its
#    entries; each sink (a setter of a function type named *SINK or *RESOLVER, with the other
#    function setters its header declares beside it);
#  - the installation records the start-up check reads (`Service`, `ServiceTable` in
#    app/core/services.h);
#  - every other seam up, with where it is set: a function of a lower module that sets, registers
#    or installs (by its name) and takes only callbacks (function pointers, std::function, a struct
#    of callbacks alone, or an interface of virtual methods alone that a higher module implements),
#    called by a higher module with a callback of its own (or of a module above the callee's); its
#    entries are the callbacks handed over (a struct's members, an interface's methods);
#  - every other struct of callbacks (set by its own module or a lower one, or passed per call);
#  - the lines of wiring: the whole of each service's own header and source (a *service.h/.cpp
#    that declares a service table or defines an installation record, client/nethandlers.*, the
#    appcore sinks and records), every fill file (*uplinks*.cpp), and in any other file the block
#    of a service table's or a seam's struct declaration, each table of a service type, each
#    installation record and each line that installs a service or calls a seam's setter.
# Usage: bash scripts/services.sh [--entries] [--files] [--root DIR]
#   --entries: each table's entries by name; --files: the wiring lines file by file; --root: the
#   tree to read (the tests' planted trees)
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'PY'
import os, re, sys, textwrap

args = sys.argv[1:]
show_files = "--files" in args
show_entries = "--entries" in args
if "--root" in args:
    os.chdir(args[args.index("--root") + 1])
ROOTS = ["src", "platform", "kaui", "imap"]
sources = sorted(os.path.join(d, f) for r in ROOTS if os.path.isdir(r) for d, _, fs in os.walk(r)
                 for f in fs if f.endswith((".h", ".hpp", ".cpp")))
raw = {p: open(p, encoding="utf-8", errors="replace").read() for p in sources}


def strip(t):
    """The text without comments and string contents, line breaks kept."""
    def blank(m):
        s = m.group(0)
        if s.startswith("/"):
            return re.sub(r"[^\n]", " ", s)
        return s[0] + " " * (len(s) - 2) + s[-1]
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', blank, t, flags=re.S)


text = {p: strip(t) for p, t in raw.items()}

# ---- modules and layers: a folder's module is the first qx3_module of its CMakeLists.txt, or its
# parent folder's; the layers and their order come from cmake/layers.cmake.
def cmake_sets(t):
    return {m.group(1): m.group(2).split() for m in re.finditer(r"set\(\s*(\w+)\s+([^)]*)\)", t)}

place = {}
if os.path.isfile("cmake/layers.cmake"):
    table = cmake_sets(open("cmake/layers.cmake").read())
    for i, layer in enumerate(table.get("QX3_LAYERS", [])):
        ordered = layer in table.get("QX3_ORDERED_LAYERS", [])
        for j, mod in enumerate(table.get("QX3_LAYER_" + layer, [])):
            place[mod] = (i, j if ordered else -1)
folder_module = {}
for r in ROOTS:
    for d, _, fs in os.walk(r):
        if "CMakeLists.txt" in fs:
            m = re.search(r"qx3_module\(\s*NAME\s+(\w+)", open(os.path.join(d, "CMakeLists.txt")).read())
            if m:
                folder_module[d] = m.group(1)


def module_of(path):
    d = os.path.dirname(path)
    while d and d not in folder_module:
        d = os.path.dirname(d)
    return folder_module.get(d)


def above(a, b):
    """Whether module a sits above module b (a higher layer, or later in b's ordered layer)."""
    if a not in place or b not in place:
        return False
    (la, ra), (lb, rb) = place[a], place[b]
    return la > lb or (la == lb and ra >= 0 and rb >= 0 and ra > rb)


def block_end(t, start):
    """Offset of the brace closing the block opened at or after t[start]."""
    depth = 0
    for i in range(t.index("{", start), len(t)):
        if t[i] == "{":
            depth += 1
        elif t[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(t) - 1


def line_of(t, offset):
    return t.count("\n", 0, offset)


# ---- the callback forms: function-pointer and std::function typedefs; structs (at any indentation,
# in namespaces, in headers and sources) with callback members of any form; virtual interfaces.
fn_types = set()
for p in sources:
    t = text[p]
    fn_types |= set(re.findall(r"typedef[^;{]*?\(\s*(?:\w+::)*\*\s*(\w+)\s*\)\s*\(", t))
    fn_types |= set(re.findall(r"\busing\s+(\w+)\s*=\s*[^;{]*?(?:\(\s*\*\s*\)\s*\(|std::function\s*<)", t))
    fn_types |= set(re.findall(r"typedef\s+std::function\s*<[^;]*>\s*(\w+)\s*;", t))


# A table written as a list of entries (app/core/servicelist.h): `#define LIST(ENTRY) ENTRY(type,
# name, (parameters)) ...`, whose members a struct makes with `LIST(SERVICE_MEMBER)`; or as a list
# of parts, each naming its own list, whose members a struct makes with `PARTS(MAKER)`, MAKER being
# a macro that applies a part's list to SERVICE_MEMBER.
entry_lists, list_bodies, macro_bodies, list_lines = {}, {}, {}, {}
for p in sources:
    for m in re.finditer(r"^\s*#\s*define\s+(\w+)\(([^)]*)\)((?:[^\n]*\\\n)*[^\n]*)", raw[p], re.M):
        if text[p][m.start(1)] == " ":  # in a comment
            continue
        params = [x.strip() for x in m.group(2).split(",")]
        macro_bodies[m.group(1)] = (params, m.group(3))
        if len(params) == 1 and params[0]:
            entry_lists[m.group(1)] = re.findall(r"\b%s\(\s*[^,()]+,\s*(\w+)\s*," % params[0], strip(m.group(3)))
            list_bodies[m.group(1)] = m.group(3)
            list_lines[m.group(1)] = (p, line_of(raw[p], m.start()), line_of(raw[p], m.end()))


def made_members(lst, maker):
    """The entries' names a struct gets from `lst(maker)`."""
    if maker == "SERVICE_MEMBER":
        return entry_lists.get(lst, [])
    params, body = macro_bodies.get(maker, ([], ""))
    if not re.search(r"\b(\w+)\s*\(\s*SERVICE_MEMBER\s*\)", body):
        return []
    return [n for word in re.findall(r"\w+", strip(list_bodies.get(lst, ""))) if word in entry_lists and word != lst
            for n in entry_lists[word]]


def callback_member_names(body):
    """The names of the callback members of a struct's body: function pointers, std::function,
    typedef'd ones, and the entries of a list of entries the struct is made from."""
    names = []
    for stmt in re.split(r"[;{}]", body):
        s = " ".join(stmt.split())
        if not s or s.startswith(("typedef", "using", "static", "friend", "return")):
            continue
        made = re.match(r"(\w+)\s*\(\s*(\w+)\s*\)$", s)
        pointer = re.search(r"\(\s*\*\s*(\w+)\s*\)\s*\(", s)
        if made and made.group(1) in entry_lists:
            names += made_members(made.group(1), made.group(2))
        elif pointer:
            names.append(pointer.group(1))
        elif re.match(r"(?:const\s+)?std::function\s*<", s):
            names.append(re.search(r"(\w+)\s*(?:=.*)?$", s).group(1))
        elif re.match(r"(?:const\s+)?(?:\w+::)*(\w+)\s+\w+\s*(?:=.*)?$", s) and \
                re.match(r"(?:const\s+)?(?:\w+::)*(\w+)", s).group(1) in fn_types:
            names.append(re.match(r"(?:const\s+)?(?:\w+::)*\w+\s+(\w+)", s).group(1))
    return names


def callback_members(body):
    return len(callback_member_names(body))


def data_members(body):
    """The members of a struct's body that are neither callbacks nor functions."""
    n = 0
    for stmt in re.split(r"[;{}]", body):
        s = " ".join(stmt.split())
        if not s or "(" in s or s.startswith(("typedef", "using", "static", "friend", "return", "public", "private",
                                               "protected", "enum", "struct", "class", "template", "}")):
            continue
        head = re.match(r"(?:const\s+)?(?:\w+::)*(\w+)\s+\**\w", s)
        if not head or head.group(1) in fn_types or "std::function" in s:
            continue
        n += 1
    return n


structs, interfaces, tables, bases, member_names = {}, {}, set(), [], {}
STRUCT = re.compile(r"\b(struct|class)\s+(\w+)\s*(?:final\s*)?(?::\s*([^{;()]*))?\{")
for p in sources:
    t = text[p]
    spans = []
    for m in STRUCT.finditer(t):
        for b in re.findall(r"(\w+)\s*(?:,|$)", m.group(3) or ""):
            bases.append((b, p))
        if any(a < m.start() < b for a, b in spans):
            continue  # a nested struct counts with the one around it
        end = block_end(t, m.start())
        spans.append((m.start(), end))
        body = t[m.end():end]
        names = callback_member_names(body)
        members = len(names)
        if members:
            structs.setdefault(m.group(2), (p, line_of(t, m.start()), line_of(t, end), members))
            member_names.setdefault(m.group(2), names)
            if not data_members(re.sub(r"\{[^{}]*\}", ";", body)):
                tables.add(m.group(2))
        virtuals = len(re.findall(r"\bvirtual\b(?![^;{]*~)", body))
        if virtuals and not data_members(re.sub(r"\{[^{}]*\}", ";", body)):
            interfaces.setdefault(m.group(2), (p, virtuals))
# An interface counts when a module above its own implements it.
interfaces = {n: v for n, v in interfaces.items()
              if any(b == n and above(module_of(q), module_of(v[0])) for b, q in bases)}

service_types = sorted(n for n in structs if n.endswith(("_SERVICE", "_OPS")))

# ---- sinks: function types named *SINK or *RESOLVER and the function setters their header
# declares beside them.
sink_types = set(n for n in fn_types if n.endswith(("SINK", "RESOLVER")))
sinks = []
for p in sources:
    if not p.endswith(".h"):
        continue
    t = text[p]
    if not any(re.search(r"typedef[^;]*\(\s*\*\s*%s\s*\)" % s, t) for s in sink_types):
        continue
    setters = []
    for m in re.finditer(r"^[\w:<>\*& ]+?\b(\w+)\s*\(([^;{]*)\)\s*;", t, re.M):
        if m.group(0).lstrip().startswith("typedef"):
            continue
        if any(re.search(r"\b%s\b" % s, m.group(2)) for s in sink_types) or re.search(r"\(\s*\*", m.group(2)):
            setters.append(m.group(1))
    sinks.append((p, setters))
sink_setters = {s for _, ss in sinks for s in ss}

records = []
# A record a list of parts makes: `#define MAKER(...) Service("prefix" name, ...)`, applied as
# `PARTS(MAKER)`, each part ending with its name.
for p in sources:
    for m in re.finditer(r"\bService\s*\(\s*\"([^\"]*)\"\s*(\w+)\s*,", raw[p]):
        maker = next((k for k, (ps, body) in macro_bodies.items() if m.group(0) in body and m.group(2) in ps), None)
        for use in re.finditer(r"\b(\w+)\s*\(\s*%s\s*\)" % maker if maker else r"(?!)", text[p]):
            for name in re.findall(r"\"([^\"]+)\"\s*\)", list_bodies.get(use.group(1), "")):
                records.append((p, use.start(), m.group(1) + name))
    for m in re.finditer(r"\bService(?:Table\s*<[^;{}()]*>)?\s*(?:\w+\s*)?\(\s*\"([^\"]+)\"\s*[,)]", raw[p]):
        if text[p][m.start()] != " ":  # not in a comment
            records.append((p, m.start(), m.group(1)))
records = [(p, name) for p, _, name in sorted(records, key=lambda r: r[:2])]

# ---- other upward seams: a function of a lower module whose every parameter is a callback (a
# function pointer, std::function, a struct of callbacks or a virtual interface), or a registry's
# setter (callbacks under a key: a number, an enumeration or a name), called by a higher module
# with something that module (or one above the callee) provides.
def params_of(t, open_paren):
    depth, i = 0, open_paren
    while i < len(t):
        if t[i] == "(":
            depth += 1
        elif t[i] == ")":
            depth -= 1
            if depth == 0:
                return t[open_paren + 1:i], i
        i += 1
    return "", i


def split_top(s):
    out, depth, cur = [], 0, ""
    for ch in s:
        if ch in "(<":
            depth += 1
        elif ch in ")>":
            depth -= 1
        if ch == "," and depth == 0:
            out.append(cur)
            cur = ""
        else:
            cur += ch
    if cur.strip():
        out.append(cur)
    return [x.strip() for x in out]


def callback_entries(param):
    """How many entries a parameter hands over when it is a callback form, else None."""
    if re.search(r"\(\s*\*", param) or "std::function" in param:
        return 1
    names = re.findall(r"\b(\w+)\b", param)
    for n in names:
        if n in fn_types:
            return 1
        if n in tables and n not in service_types:
            return structs[n][3]
        if n in interfaces and ("*" in param or "&" in param):
            return interfaces[n][1]
    return None


enums = set()
for p in sources:
    enums |= set(re.findall(r"\benum\s+(?:class\s+|struct\s+)?(\w+)", text[p]))
KEY_TYPES = {"int", "unsigned", "long", "short", "size_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t", "int8_t",
             "int16_t", "int32_t", "int64_t"}


def key_param(param):
    """Whether a parameter is a registry's key: a number, an enumeration or a name (const char*)."""
    if re.match(r"(?:const\s+)?(?:char|wchar_t)\s*\*\s*\w*$", param):
        return True
    if "*" in param or "&" in param:
        return False
    words = [w for w in re.findall(r"\b(\w+)\b", param) if w not in ("const", "unsigned", "signed", "std")]
    return bool(words) and (words[0] in KEY_TYPES or words[0] in enums or param.split()[0] == "unsigned")


declared = {}  # function name -> module of the header declaring it
for p in sources:
    if p.endswith((".h", ".hpp")):
        for m in re.finditer(r"^\s*[\w:<>\*&, ]+?\b(\w+)\s*\([^;{}]*\)\s*(?:const\s*)?;", text[p], re.M):
            declared.setdefault(m.group(1), module_of(p))
SETTER = re.compile(r"\b(\w*(?:[Ss]et|[Rr]egister|[Ii]nstall|[Bb]ind)\w*)\s*\(")
setters = {}   # name -> (module, path, entries per parameter: 0 for a key)
scopes = {}    # name -> the header lines declaring it (two or more: one name in several scopes)
setter_tables = {}  # name -> the structs of callbacks its parameters take
for p in sources:
    t = text[p]
    for m in SETTER.finditer(t):
        name = m.group(1)
        params, close = params_of(t, m.end() - 1)
        after = t[close + 1:close + 40].lstrip()
        before = t[max(0, m.start() - 80):m.start()].rstrip()
        if not after.startswith((";", "{")) or not re.search(r"[\w>\*&]\s*$", before) or \
                re.search(r"\breturn\s*$", before):
            continue
        ps = split_top(params)
        if not ps or ps == ["void"] or name in sink_setters:
            continue
        if any(re.search(r"\b%s\b" % x, params) for x in service_types):
            continue
        entries = [0 if key_param(x) else callback_entries(x) for x in ps]
        if any(e is None for e in entries) or not any(entries):
            continue
        setters.setdefault(name, (module_of(p), p, entries))
        if p.endswith((".h", ".hpp")) and after.startswith(";"):
            scopes.setdefault(name, set()).add((p, line_of(t, m.start())))
        setter_tables.setdefault(name, {n for x in ps for n in re.findall(r"\b(\w+)\b", x) if n in tables})

seams = []  # (name, entries, module, path, [(caller path, line, caller module)])
calls = {}
if setters:
    CALL = re.compile(r"\b(%s)\s*\(" % "|".join(sorted(setters)))
    for p in sources:
        t = text[p]
        for m in CALL.finditer(t):
            calls.setdefault(m.group(1), []).append((p, t, m))
for name, (mod, path, entries) in sorted(setters.items()):
    registry = 0 in entries
    by_scope = {}  # the call's qualifier (a name declared in several scopes) -> [sites, entries]
    for p, t, m in calls.get(name, []):
        cm = module_of(p)
        if not above(cm, mod):
            continue
        args, _ = params_of(t, m.end() - 1)
        given = 0
        for arg, e in zip(split_top(args), entries):
            ids = [i for i in re.findall(r"[A-Za-z_]\w*", arg) if i not in ("const", "static_cast", "reinterpret_cast")]
            if not ids or ids[0] in ("nullptr", "NULL"):
                continue
            provider = declared.get(ids[-1], cm)
            if provider is None or above(provider, mod):
                given += e
        if given:
            scope = ""
            if len(scopes.get(name, ())) > 1:
                scope = re.search(r"((?:\w+\s*::\s*)*)$", t[max(0, m.start() - 80):m.start()]).group(1)
                scope = re.sub(r"\s+", "", scope)
            site = by_scope.setdefault(scope, [[], 0])
            # A registry's call adds its own entry under its key; a setter's calls set the same ones.
            site[1] = site[1] + given if registry else max(site[1], given)
            site[0].append((p, line_of(t, m.start()) + 1, cm))
    for scope, (found, handed) in sorted(by_scope.items()):
        seams.append((scope + name, handed, mod, path, found, registry))

# ---- lines of wiring.
def own_file(path):
    name = os.path.basename(path)
    if "uplinks" in name and name.endswith(".cpp"):
        return True
    if path in ("src/client/nethandlers.h", "src/client/nethandlers.cpp"):
        return True
    if re.match(r"src/app/core/(services|chatsink|lessonsink|shellservice)\.(h|cpp)$", path):
        return True
    if re.search(r"service\.(h|cpp)$", name):
        declares = any(structs[s][0] == path for s in service_types)
        return declares or re.search(r"\bService(?:Table\s*<[^;{}()]*>)?\s*(?:\w+\s*)?\(\s*\"", raw[path]) is not None
    return False


INSTALL = re.compile(r"\b(\w+ServiceInstall|\w+ServiceFill|chatSetSink|lessonSetSink|lessonSetRunningQuery|"
                     r"locSetResolver|vehSetPhysicsOps%s)\s*\(" % "".join("|" + s[0].split("::")[-1] for s in seams))
table_def = re.compile(r"^\s*(?:static\s+)?(?:const\s+)?(?:static\s+)?(%s)\s+\w+\s*(?:=\s*)?\{" %
                       "|".join(service_types)) if service_types else None
seam_structs = {n for name, *_ in seams for n in setter_tables.get(name.split("::")[-1], ())}
per_file = {}
for p in sources:
    lines = raw[p].split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if own_file(p):
        per_file[p] = len(lines)
        continue
    counted = set()
    for s in service_types + sorted(seam_structs):
        sp, start, end, _ = structs[s]
        if sp == p:
            first = start
            while first > 0 and lines[first - 1].lstrip().startswith("//"):
                first -= 1
            counted.update(range(first, end + 1))
            # The lists of entries it is made from, with their comments.
            for word in set(re.findall(r"\w+", strip("\n".join(lines[start:end + 1])))):
                lp, ls, le = list_lines.get(word, (None, 0, 0))
                if lp == p:
                    while ls > 0 and lines[ls - 1].lstrip().startswith("//"):
                        ls -= 1
                    counted.update(range(ls, le + 1))
    i = 0
    while i < len(lines):
        if table_def and table_def.match(lines[i]):
            j = i
            depth, opened = 0, False
            while j < len(lines):
                depth += lines[j].count("{") - lines[j].count("}")
                opened = opened or "{" in lines[j]
                if opened and depth <= 0:
                    break
                j += 1
            counted.update(range(i, j + 1))
            i = j + 1
            continue
        if INSTALL.search(lines[i]) or re.search(r"\bService(?:Table\s*<[^;{}()]*>)?\s*(?:\w+\s*)?\(\s*\"", lines[i]):
            counted.add(i)
        i += 1
    if counted:
        per_file[p] = len(counted)

print("Service tables (entries = callback members):")
entries = 0
for s in service_types:
    path, _, _, n = structs[s]
    entries += n
    print("  %-26s %3d  %s" % (s, n, path))
    if show_entries:
        print(textwrap.fill(", ".join(member_names[s]), 100, initial_indent="      ", subsequent_indent="      "))
print("Sinks (entries = the function setters beside the sink type):")
for path, ss in sinks:
    entries += len(ss)
    print("  %-26s %3d  %s" % (", ".join(ss), len(ss), path))
print("Services: %d (%d tables, %d sinks); entries: %d" %
      (len(service_types) + len(sinks), len(service_types), len(sinks), entries))
print("Installation records the start-up check reads: %d" % len(records))
for path, name in records:
    print("  %s  (%s)" % (name, path))
print("Other seams up (a lower module's setter that a higher module hands its callbacks, a table of "
      "them or an interface; a registry's setter, callbacks under a key, counts an entry for each call), "
      "with where each is set:")
seam_entries = 0
for name, n, mod, path, found, registry in seams:
    seam_entries += n
    print("  %-26s %3d  %s (%s)%s" % (name, n, path, mod, ", a registry" if registry else ""))
    for fp, ln, cm in found:
        print("      set in %s:%d (%s)" % (fp, ln, cm))
print("Other seams up: %d; entries: %d" % (len(seams), seam_entries))
print("Every way up: %d seams, %d entries" % (len(service_types) + len(sinks) + len(seams), entries + seam_entries))
others = sorted(n for n in structs if n not in service_types and n not in seam_structs)
print("Other structs of callbacks (not a seam's: set by their own module or a lower one, or passed per call):")
for n in others:
    path, _, _, members = structs[n]
    print("  %-26s %3d  %s" % (n, members, path))
total = sum(per_file.values())
print("Lines of wiring: %d in %d files" % (total, len(per_file)))
if show_files:
    for p in sorted(per_file, key=lambda q: -per_file[q]):
        print("  %5d  %s%s" % (per_file[p], p, "" if own_file(p) else "  (blocks)"))
PY
