#!/usr/bin/env python3
"""Checks that every file compiled in a batch includes what it uses, as it must to compile alone.

A batch (a unity file) compiles its files one after another in one translation unit, so a file can use a class that
only an earlier file of its batch included, and the build without batches (the default one) then fails on it. A build
of every file alone would find that too, but costs several times the batched build; this check asks the preprocessor
for each file's own includes instead (`-M`, a fraction of a second a file) and compares them with the classes the
file names:
  - a Qt class (QPlainTextEdit), whose header is <QPlainTextEdit>;
  - one of our own types, whose header is named after it (one concept per file: Track lives in Track.hpp), met by
    any header the file reaches that defines a type of that name (json::KeyedCase lives in Json.hpp).
A name the file declares itself, or one written after a class's name (UploadLocation::Problem), asks for nothing.
The standard library is left out: its headers reach each other in ways that differ between versions.

A file can also use a class it never names, through a function of one of its headers that returns a class the header
only declares (`DetailsTextView::textView()` returns a QPlainTextEdit*): the complete class then came from another
file of its batch. A file whose headers declare a class without defining it, while another file of its batch
includes the class's header, is therefore parsed alone (-fsyntax-only) as well, and fails the check when it doesn't
compile without its batch.

    scripts/check-includes.py <build folder> [<source folder>...]   (default: tests)

It reads the build's compile_commands.json (batched builds list their unity files there) and prints one line a
missing include; it ends with 1 when there is one.
"""

import functools
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path


UNITY = re.compile(r"/Unity/unity_\d+_cxx\.cxx$")
IDENTIFIER = re.compile(r"(?:(\b\w+)\s*::\s*)?\b([A-Za-z_]\w*)\b")
DECLARED = re.compile(r"\b(?:class|struct|union|enum(?:\s+class)?|using|namespace)\s+([A-Za-z_]\w*)")
UPPER_CAMEL = re.compile(r"[A-Z][a-z0-9]\w*$")
QT_CLASS = re.compile(r"Q[A-Z][a-z]\w*$")


def code_only(text):
    """The text with comments and string and character literals blanked, raw strings included."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            j = text.find(")" + delimiter + '"', open_paren)
            i = n if j < 0 else j + len(delimiter) + 2
            out.append('""')
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            # A digit separator (1'000) isn't a character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum():
                out.append(c)
                i += 1
                continue
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def dependencies(command, directory):
    """The files the preprocessor opens for the command's file, resolved."""
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    if result.returncode != 0:
        return None, result.stderr
    text = result.stdout.replace("\\\n", " ")
    paths = text.split(":", 1)[1].split() if ":" in text else []
    return {os.path.realpath(os.path.join(directory, p)) for p in paths}, ""


def single_file_command(arguments, unity_file, source, ask=("-M", "-MG")):
    """The unity file's compile command for one of its files alone, asking for `ask` (its dependencies by default)."""
    out = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
            continue
        if argument in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if argument in ("-c", "-MD", "-MMD"):
            continue
        out.append(source if argument == unity_file else argument)
    return out + list(ask)


def qt_owners(arguments):
    """Each Qt class with a header of its own name, and the file that header forwards to."""
    owners = {}
    folders = [a[len("-I"):] if a.startswith("-I") else a for a in arguments]
    for i, argument in enumerate(arguments):
        folder = arguments[i + 1] if argument in ("-isystem", "-I") and i + 1 < len(arguments) else None
        if folder is None and argument.startswith("-I"):
            folder = argument[2:]
        if not folder or "qt6" not in folder or not os.path.isdir(folder):
            continue
        for entry in os.scandir(folder):
            if not QT_CLASS.match(entry.name) or not entry.is_file():
                continue
            with open(entry.path, encoding="utf-8", errors="replace") as forwarding:
                match = re.search(r'#include\s+"([^"]+)"', forwarding.read())
            if match:
                owners.setdefault(entry.name, set()).add(os.path.realpath(os.path.join(folder, match.group(1))))
    del folders
    return owners


def project_owners(root):
    """Each of our types, by the headers named after it."""
    owners = {}
    for folder in ("src", "tests", "tools"):
        for header in (root / folder).rglob("*.hpp"):
            if UPPER_CAMEL.match(header.stem):
                owners.setdefault(header.stem, set()).add(os.path.realpath(header))
    return owners


@functools.lru_cache(maxsize=None)
def code_of(header):
    """A header's code without comments and literals, read once; empty when it can't be read."""
    try:
        with open(header, encoding="utf-8", errors="replace") as file:
            return code_only(file.read())
    except OSError:
        return ""


DEFINITION = re.compile(r"\b(?:class|struct|union|enum(?:\s+class)?)\s+(?:\[\[\w+\]\]\s+)?(\w+)\s*(?:final\s*)?[:{]|\busing\s+(\w+)\s*=")


@functools.lru_cache(maxsize=None)
def defined(header):
    """The types a header of ours defines (not only declares)."""
    if header.startswith("/usr/"):
        return frozenset()
    return frozenset(m.group(1) or m.group(2) for m in DEFINITION.finditer(code_of(header)))


FORWARD = re.compile(r"(?<!friend )\b(?:class|struct)\s+(\w+)\s*;")


@functools.lru_cache(maxsize=None)
def forwarded(header):
    """The classes a header of ours declares without defining them."""
    if header.startswith("/usr/"):
        return frozenset()
    return frozenset(FORWARD.findall(code_of(header)))


CALLED = re.compile(r"\b(\w+)\s*\(")
MEMBER_CALL = re.compile(r"(?:\.|->)\s*(\w+)\s*\(")


@functools.lru_cache(maxsize=None)
def callable_in(header):
    """The names a header declares or calls as functions: a rough measure of what it makes callable."""
    return frozenset(CALLED.findall(code_of(header)))


def definitions_of(name, qt, headers):
    """The headers among `headers` that define the class `name`."""
    if QT_CLASS.match(name) and name in qt:
        return qt[name] & headers
    return {h for h in headers if name in defined(h)}


@functools.lru_cache(maxsize=None)
def returning(header, name):
    """The functions a header declares that return `name` by pointer or reference."""
    pattern = re.compile(r"\b" + name + r"\s*(?:const\s*)?[*&]+\s*(\w+)\s*\(")
    return frozenset(pattern.findall(code_of(header)))


def leans_on_batch(source_code, deps, others, qt):
    """The classes the file's own headers only declare, whose definitions another file of its batch includes, and
    that the file seems to use: it calls a function of its headers that returns one, or calls a member that only
    those definitions offer."""
    ours = [d for d in deps if not d.startswith("/usr/")]
    leaned = set()
    offered = set()
    for name in {n for d in ours for n in forwarded(d)}:
        if definitions_of(name, qt, deps):
            continue
        elsewhere = definitions_of(name, qt, others - deps)
        if elsewhere:
            leaned.add(name)
            offered.update(n for h in elsewhere for n in callable_in(h))
    if not leaned:
        return set()
    called = set(CALLED.findall(source_code))
    if any(returning(d, name) & called for d in ours for name in leaned):
        return leaned
    members = set(MEMBER_CALL.findall(source_code)) & offered
    if not members:
        return set()
    available = set()
    for d in deps:
        available.update(callable_in(d))
    return leaned if members - available else set()


def compiles_alone(command, directory):
    """None when the file compiles alone, else the compiler's first error."""
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    if result.returncode == 0:
        return None
    errors = [line for line in result.stderr.splitlines() if "error:" in line]
    return (errors or result.stderr.strip().splitlines() or ["failed"])[0]


def problems_of(source, deps, qt, ours):
    with open(source, encoding="utf-8", errors="replace") as file:
        code = code_only(file.read())
    declared = set(DECLARED.findall(code))
    own_stem = Path(source).stem
    found = {}
    for qualifier, name in IDENTIFIER.findall(code):
        if name in declared or name == own_stem or name in found:
            continue
        if qualifier == "std":
            continue
        # A name written after a class's name is that class's member, not a type of its own header.
        if qualifier and qualifier[0].isupper():
            continue
        if QT_CLASS.match(name):
            owners = qt.get(name)
            if owners and not owners & deps:
                found[name] = "<" + name + ">"
        elif name in ours and not ours[name] & deps and not any(name in defined(d) for d in deps):
            found[name] = "a header that defines it (" + name + ".hpp)"
    return [f"{source}: uses {name} but doesn't include {header}" for name, header in sorted(found.items())]


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = Path(sys.argv[1]).resolve()
    root = Path(__file__).resolve().parent.parent
    folders = [os.path.realpath(root / f) + os.sep for f in (sys.argv[2:] or ["tests"])]
    entries = json.loads((build / "compile_commands.json").read_text())

    jobs = []
    seen = set()
    qt = {}
    for entry in entries:
        unity_file = entry["file"]
        # The reverse-order parse of a test program (QM_CHECK_TEST_SOURCES) holds the same files again.
        if not UNITY.search(unity_file) or "_reversed.dir" in unity_file:
            continue
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        if not qt:
            qt = qt_owners(arguments)
        with open(unity_file, encoding="utf-8") as unity:
            members = re.findall(r'#include\s+"([^"]+)"', unity.read())
        for member in members:
            if member in seen or not any(os.path.realpath(member).startswith(f) for f in folders):
                continue
            seen.add(member)
            jobs.append((member, unity_file, arguments, entry["directory"]))
    if not jobs:
        print(f"{sys.argv[0]}: {build} compiles nothing in batches", file=sys.stderr)
        return 2
    qt_needed = any(QT_CLASS.match(n) for n in qt)
    if not qt_needed:
        for entry in entries:
            arguments = entry.get("arguments") or shlex.split(entry["command"])
            if any("qt6" in a for a in arguments):
                qt = qt_owners(arguments)
                break
    ours = project_owners(root)

    def dependencies_of(job):
        source, unity_file, arguments, directory = job
        return dependencies(single_file_command(arguments, unity_file, source), directory)

    with ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        found = list(pool.map(dependencies_of, jobs))
    # What each batch's files reach, together.
    reached = {}
    for (source, unity_file, _, _), (deps, _) in zip(jobs, found):
        reached.setdefault(unity_file, set()).update(deps or ())

    def check(job, deps_and_error):
        source, unity_file, arguments, directory = job
        deps, error = deps_and_error
        if deps is None:
            return [f"{source}: the preprocessor failed: {error.strip()}"]
        problems = problems_of(source, deps, qt, ours)
        with open(source, encoding="utf-8", errors="replace") as file:
            leaned = leans_on_batch(code_only(file.read()), deps, reached[unity_file], qt)
        if not problems and leaned:
            parsed_alone.append(source)
            error = compiles_alone(single_file_command(arguments, unity_file, source, ("-fsyntax-only",)), directory)
            if error:
                problems.append(f"{source}: compiles only in its batch, which completes {', '.join(sorted(leaned))}"
                                f" for it: {error}")
        return problems

    parsed_alone = []
    with ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        problems = [line for lines in pool.map(check, jobs, found) for line in lines]
    for line in problems:
        print(line)
    print(f"check-includes: {len(jobs)} files ({len(parsed_alone)} also parsed alone), {len(problems)} problems",
          file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
