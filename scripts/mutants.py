#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT

"""mutants - single-line mutants of src/*.cpp, each built and run against the test suite.

Operators: relational and arithmetic operators swapped, constants moved by one, conditions
negated, statements deleted, ?: branches swapped, || and && swapped, true and false swapped.
Comments, string literals, preprocessor lines and the test-only TRIBONACCI_PROBE blocks are
left alone. Each mutant is built in one of several copies of the tree (the "mutants" preset)
and the whole suite runs on it with a timeout; a mutant that fails to build is not counted.

Fails when a mutant survives that the reviewed list (tests/mutants/equivalent.txt) does not
name, and when the list names a mutant that is killed or no longer made. An entry is a block:

    src/file.cpp            (or "src/file.cpp #2": the 2nd line of the file with this text)
    - the original line
    + the mutated line
    why: one line on why nothing a caller or a user can observe changes

Usage: scripts/mutants.py [--jobs N] [--timeout S] [--only TEXT] [--dry-run]
"""
import argparse
import concurrent.futures
import os
import pathlib
import queue
import re
import shutil
import subprocess
import sys
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
LIST = ROOT / "tests" / "mutants" / "equivalent.txt"
WORK = ROOT / "build-mutants"

RELATIONAL = {"<": ("<=", ">"), "<=": ("<", ">="), ">": (">=", "<"), ">=": (">", "<="),
              "==": ("!=",), "!=": ("==",)}
ARITHMETIC = {"+": ("-",), "-": ("+",), "*": ("/",), "/": ("*",), "%": ("/",),
              "<<": (">>",), ">>": ("<<",)}
COMPOUND = {"+=": ("-=",), "-=": ("+=",), "*=": ("/=",), "/=": ("*=",), "++": ("--",),
            "--": ("++",)}
LOGICAL = {"||": ("&&",), "&&": ("||",)}
BOOLEAN = {"true": ("false",), "false": ("true",)}
# A statement that declares a name: deleting it cannot build.
DECLARATION = re.compile(r"(?!return\b)(?:(?:const|static|constexpr)\s+)*[\w:]+(?:<.*>)?[&*]?\s+"
                         r"[&*]?\w+\s*(?:\[.*\])?\s*(?:=|\{|;)")


def mask(line):
    """Returns LINE with comments blanked and string and character literals hidden."""
    out, i = [], 0
    while i < len(line):
        if line.startswith("//", i):
            break
        if line[i] in "\"'":
            quote, j = line[i], i + 1
            while j < len(line) and line[j] != quote:
                j += 2 if line[j] == "\\" else 1
            out.append(quote + "_" * (j - i - 1) + quote)
            i = j + 1
        else:
            out.append(line[i])
            i += 1
    return "".join(out).ljust(len(line))


def char_value(literal):
    """Returns the code of a simple character literal such as 'a' or '\\t', else None."""
    body = literal[1:-1]
    escapes = {"t": 9, "n": 10, "v": 11, "f": 12, "r": 13, "b": 8, "0": 0, "\\": 92, "'": 39}
    if len(body) == 1:
        return ord(body)
    if len(body) == 2 and body[0] == "\\":
        return escapes.get(body[1])
    if re.fullmatch(r"\\x[0-9a-fA-F]{2}", body):
        return int(body[2:], 16)
    return None


def char_literal(code):
    """Returns a character literal for CODE."""
    if 32 < code < 127 and chr(code) not in "'\\":
        return f"'{chr(code)}'"
    return f"'\\x{code:02x}'"


def closing(code, start):
    """Returns the index of the parenthesis that closes the one at START, or None."""
    depth = 0
    for i in range(start, len(code)):
        depth += {"(": 1, ")": -1}.get(code[i], 0)
        if depth == 0:
            return i
    return None


def branch_end(code, start):
    """Returns where the expression that starts at START ends: , ; ) or } at its depth."""
    depth = 0
    for i in range(start, len(code)):
        if code[i] in "([{":
            depth += 1
        elif code[i] in ")]}":
            if depth == 0:
                return i
            depth -= 1
        elif code[i] in ",;" and depth == 0:
            return i
    return len(code)


def spans(code, pattern):
    """Yields (start, end, text) of each match of PATTERN in CODE."""
    for m in re.finditer(pattern, code):
        yield m.start(1), m.end(1), m.group(1)


def replacements(line, code, deletable):
    """Yields (start, end, new text) for every mutant of one line; CODE is its masked form."""
    for table, pattern in (
        (RELATIONAL, r"(?<=\s)(<=|>=|==|!=|<|>)(?=\s)"),
        (ARITHMETIC, r"(?<=\s)(<<|>>|[-+*/%])(?=\s)"),
        (COMPOUND, r"(\+=|-=|\*=|/=|\+\+|--)"),
        (LOGICAL, r"(?<=\s)(\|\||&&)(?=\s)"),
        (BOOLEAN, r"\b(true|false)\b"),
    ):
        for start, end, text in spans(code, pattern):
            for new in table[text]:
                yield start, end, new
    for start, end, _ in spans(code, r"(?<=[\s(=?:,{])(-)(?=[\w(])"):
        yield start, end, ""  # unary minus dropped
    for m in re.finditer(r"(?<![\w.])(0[xX][0-9a-fA-F]+|\d+)([uUlL]*)(?![\w.])", code):
        digits, suffix = m.group(1), m.group(2)
        value = int(digits, 0)
        for moved in (value + 1, value - 1):
            if moved >= 0:
                text = f"0x{moved:X}" if digits[:2] in ("0x", "0X") else str(moved)
                yield m.start(), m.end(), text + suffix
    for m in re.finditer(r"'_*'", code):
        value = char_value(line[m.start() : m.end()])
        if value is not None:
            for moved in (value + 1, value - 1):
                if 0 <= moved < 128:
                    yield m.start(), m.end(), char_literal(moved)
    for m in re.finditer(r"\b(if|while)\s*\(", code):
        close = closing(code, m.end() - 1)
        if close is not None:
            yield m.end(), close, "!(" + line[m.end() : close] + ")"
    for m in re.finditer(r"\bfor\s*\(", code):
        close = closing(code, m.end() - 1)
        parts = code[m.end() : close].split(";") if close else []
        if len(parts) == 3 and parts[1].strip():
            start = m.end() + len(parts[0]) + 1
            end = start + len(parts[1])
            yield start, end, " !(" + line[start:end].strip() + ")"
    for m in re.finditer(r" \? ", code):
        colon = code.find(" : ", m.end())
        if colon < 0:
            continue
        end = branch_end(code, colon + 3)
        yes, no = line[m.end() : colon], line[colon + 3 : end]
        yield m.end(), end, no.strip() + " : " + yes.strip()
    if deletable:
        yield 0, len(line), ""


def mutants_of(path):
    """Returns the mutants of one source file: dicts with file, line number, texts, key."""
    lines = path.read_text().split("\n")
    rel = path.relative_to(ROOT).as_posix()
    seen, found, stack, probe, previous = {}, {}, [], 0, ";"
    for number, line in enumerate(lines):
        stripped = line.strip()
        seen[stripped] = seen.get(stripped, 0) + 1
        if stripped.startswith("#"):  # PROBE counts the open #if levels of a probe block
            if stripped.startswith("#if"):
                probe += 1 if probe or "TRIBONACCI_PROBE" in stripped else 0
            elif stripped.startswith("#endif") and probe:
                probe -= 1
            continue
        code = mask(line)
        body = code.strip()
        in_function = "block" in stack
        deletable = (in_function and body.endswith(";") and previous[-1:] in ";{}:"
                     and body.count("{") == body.count("}") and not DECLARATION.match(body))
        for ch in body:
            if ch == "{":
                kind = "block"
                if re.match(r"(namespace|struct|class|enum|union)\b", body) or "= {" in body:
                    kind = "scope"
                stack.append(kind)
            elif ch == "}" and stack:
                stack.pop()
        if body:
            previous = body
        if probe or not body:
            continue
        for start, end, new in replacements(line, code, deletable):
            mutated = line[:start] + new + line[end:]
            if mutated == line:
                continue
            key = (rel, seen[stripped], stripped, mutated.strip())
            text = "\n".join(lines[:number] + [mutated] + lines[number + 1 :])
            found.setdefault(key, {"file": rel, "number": number, "key": key, "text": text})
    return list(found.values())


def read_list(path):
    """Returns the reviewed list as {key: reason}; exits on a malformed entry."""
    entries = {}
    blocks = re.split(r"\n\s*\n", path.read_text()) if path.exists() else []
    for block in blocks:
        rows = [r for r in block.strip().split("\n") if r and not r.startswith("#")]
        if not rows:
            continue
        m = re.fullmatch(r"(\S+)(?: #(\d+))?", rows[0])
        if (len(rows) != 4 or not m or not rows[1].startswith("- ") or rows[2][:2] not in ("+", "+ ")
                or not rows[3].startswith("why: ") or not rows[3][5:].strip()):
            sys.exit(f"mutants: malformed entry in {path}:\n{block.strip()}")
        key = (m.group(1), int(m.group(2) or 1), rows[1][2:].strip(), rows[2][1:].strip())
        entries[key] = rows[3][5:].strip()
    return entries


def shown(key, reason=""):
    """Returns a list entry for KEY."""
    file, nth, original, mutated = key
    head = file if nth == 1 else f"{file} #{nth}"
    return f"{head}\n- {original}\n{f'+ {mutated}'.rstrip()}\nwhy: {reason}"


def run(command, cwd, timeout):
    """Runs COMMAND quietly; returns 'ok', 'failed' or 'timeout'."""
    try:
        done = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        return "timeout"
    return "ok" if done.returncode == 0 else "failed"


class Tree:
    """A copy of the sources with its own build directory."""

    def __init__(self, index, files):
        self.dir = WORK / f"tree{index}"
        shutil.rmtree(self.dir, ignore_errors=True)
        for name in files:
            (self.dir / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(ROOT / name, self.dir / name)
        self.build = self.dir / "build"
        self.changed = None
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(["cmake", "--preset", "mutants", "-B", "build", *generator], cwd=self.dir,
                       check=True, stdout=subprocess.DEVNULL)

    def put(self, file, text):
        """Writes TEXT to FILE with a fresh time stamp, so that the build sees the change."""
        path = self.dir / file
        path.write_text(text)
        stamp = time.time()
        os.utime(path, (stamp, stamp))

    def restore(self):
        if self.changed:
            self.put(self.changed, (ROOT / self.changed).read_text())
            self.changed = None

    def outcome(self, timeout):
        """Builds the tree and runs the suite; returns 'unbuilt', 'killed' or 'survived'."""
        if run(["cmake", "--build", "build"], self.dir, 600) != "ok":
            return "unbuilt"
        tests = ["ctest", "--test-dir", "build", "--stop-on-failure", "--timeout", str(timeout)]
        return "survived" if run(tests, self.dir, 30 * timeout) == "ok" else "killed"

    def try_mutant(self, mutant, timeout):
        if self.changed and self.changed != mutant["file"]:
            self.restore()
        self.put(mutant["file"], mutant["text"])
        self.changed = mutant["file"]
        return self.outcome(timeout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--timeout", type=int, default=20, help="seconds per test")
    parser.add_argument("--only", default="", help="mutants whose line contains TEXT")
    parser.add_argument("--dry-run", action="store_true", help="list the mutants and stop")
    args = parser.parse_args()

    mutants = [m for path in sorted((ROOT / "src").glob("*.cpp")) for m in mutants_of(path)
               if args.only in m["key"][2]]
    if args.dry_run:
        for m in mutants:
            print(shown(m["key"]) + "\n")
        print(f"{len(mutants)} mutants")
        return 0
    reviewed = read_list(LIST)

    started = time.time()
    listed = subprocess.run(["git", "ls-files", "-z", "-co", "--exclude-standard"], cwd=ROOT,
                            check=True, capture_output=True, text=True).stdout
    files = [name for name in listed.split("\0") if name]
    WORK.mkdir(exist_ok=True)
    jobs = max(1, min(args.jobs, len(mutants)))
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        trees = list(pool.map(lambda i: Tree(i, files), range(jobs)))
        baseline = list(pool.map(lambda t: t.outcome(args.timeout), trees))
    if any(b != "survived" for b in baseline):
        sys.exit("mutants: the suite does not pass on the unmutated tree")

    idle, results, lock = queue.Queue(), {}, threading.Lock()
    for tree in trees:
        idle.put(tree)

    def attempt(mutant):
        tree = idle.get()
        try:
            result = tree.try_mutant(mutant, args.timeout)
        finally:
            idle.put(tree)
        with lock:
            results[mutant["key"]] = result
            print(f"[{len(results)}/{len(mutants)}] {result:8} {mutant['file']}:"
                  f"{mutant['number'] + 1}: {mutant['key'][3]}", flush=True)

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(attempt, mutants))
    for tree in trees:
        tree.restore()

    count = {r: sum(1 for v in results.values() if v == r) for r in ("unbuilt", "killed", "survived")}
    unlisted = [k for k, r in results.items() if r == "survived" and k not in reviewed]
    wrongly = [k for k in reviewed if results.get(k) == "killed"]
    # A listed mutant that no longer builds is no longer checked: as stale as an unmade one.
    stale = [k for k in reviewed if results.get(k) == "unbuilt"
             or (k not in results and not args.only)]
    equivalent = count["survived"] - len(unlisted)
    print(f"\n{len(results)} mutants: {count['killed']} killed, {equivalent} equivalent (listed), "
          f"{len(unlisted)} unlisted survivors, {count['unbuilt']} not built; "
          f"{time.time() - started:.0f} s with {jobs} jobs")
    for title, keys in (("survived, not in the reviewed list", unlisted),
                        ("listed as equivalent, but killed", wrongly),
                        ("listed, but no longer made or no longer built", stale)):
        if keys:
            print(f"\n== {title}: {len(keys)}\n")
            print("\n\n".join(shown(k, reviewed.get(k, "")) for k in keys))
    return 1 if unlisted or wrongly or stale else 0


if __name__ == "__main__":
    sys.exit(main())
