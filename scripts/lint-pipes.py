#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
"""lint-pipes - fail on a pipe whose reader may stop before its writer is done.

The scripts all run under pipefail, where such a reader (grep -q, grep -m, grep -l, head,
cmp, read, sort -c, a sed that quits, an awk or perl that exits) can end a pipe while its
writer still writes: the writer dies of SIGPIPE and the pipe fails by chance. Read the whole
output into a variable first, then test that. Each script is parsed by shfmt (its --to-json
syntax tree), so that line breaks, option order, wrappers (command, env, timeout, nice,
stdbuf, taskset, runuser), |& and a { } or ( ) block that reads the pipe (its last command)
are seen as the shell sees them.

Usage: lint-pipes.py [FILE...]   (default: the shell scripts that git tracks in the tree, but
                                  the test of this script, which holds such pipes on purpose)
"""
import json
import os
import re
import subprocess
import sys

PIPES = (12, 13)  # shfmt's operators | and |&
LISTS = (10, 11)  # && and ||
WRAPPERS = {"command", "builtin", "exec", "time", "nohup"}
# Options of the wrappers that take a value in the next word.
WRAPPER_VALUES = {"env": {"-u", "--unset", "-C", "--chdir", "-S", "--split-string"},
                  "timeout": {"-s", "--signal", "-k", "--kill-after"},
                  "nice": {"-n", "--adjustment"},
                  "stdbuf": {"-i", "-o", "-e"},
                  "taskset": {"-c", "--cpu-list"},
                  "runuser": {"-u", "--user", "-g", "--group", "-G", "--supp-group"}}
# grep's options that take a value, and those that make it stop early.
GREP_VALUES = set("efmABCdD")
GREP_EARLY = set("qmlL")
GREP_EARLY_LONG = ("--quiet", "--silent", "--max-count", "--files-with-matches",
                   "--files-without-match")
SED_QUIT = re.compile(r"(^|[;{}\s0-9$/])[qQ]([;}\s0-9]|$)")
# A substitution or transliteration (s/a/b/, y/a/b/, tr/a/b/), whose text is no command.
SED_SUBSTITUTION = re.compile(r"\b(?:s|y|tr)(.)(?:\\.|(?!\1).)*\1(?:\\.|(?!\1).)*\1[a-zA-Z0-9]*")
AWK_EXIT = re.compile(r"(^|[^A-Za-z0-9_])exit([^A-Za-z0-9_]|$)")
PERL_EXIT = re.compile(r"(^|[^A-Za-z0-9_$@%])(exit|last)([^A-Za-z0-9_]|$)")


def word(node):
    """The text of a shell word, its parameters written $NAME and anything else ?."""
    text = ""
    for part in node.get("Parts", []):
        kind = part.get("Type")
        if kind in ("Lit", "SglQuoted"):
            text += part.get("Value", "")
        elif kind == "DblQuoted":
            text += word(part)
        elif kind == "ParamExp":
            text += "$" + part.get("Param", {}).get("Value", "")
        else:
            text += "?"
    return text


def unwrapped(words):
    """The command that words run once the wrappers in front of it are taken away."""
    while words:
        name = os.path.basename(words[0])
        if name in WRAPPERS:
            words = words[1:]
        elif name in WRAPPER_VALUES:
            rest = words[1:]
            while rest and (rest[0].startswith("-") or (name == "env" and "=" in rest[0])):
                rest = rest[2:] if rest[0] in WRAPPER_VALUES[name] else rest[1:]
            if name == "timeout" and rest:
                rest = rest[1:]  # the duration
            own = words[1:len(words) - len(rest)]  # the wrapper's own options
            listed = any(o in ("-c", "--cpu-list") or o.startswith("--cpu-list=") for o in own)
            if name == "taskset" and rest and not listed:
                rest = rest[1:]  # the mask
            if name == "runuser" and rest and rest[0] == "--":
                rest = rest[1:]
            words = rest
        else:
            return words
    return words


def scripts_of(words, option_names, value_names=frozenset()):
    """The scripts of a sed, awk or perl command: its -e values, else its first operand, the
    values of value_names's options skipped; none when one of them is -f (a script file)."""
    scripts, operands, i = [], [], 1
    while i < len(words):
        if words[i] in option_names and i + 1 < len(words):
            scripts.append(words[i + 1])
            i += 2
            continue
        if words[i] in ("-f", "--file"):
            return scripts
        if words[i] in value_names:
            i += 2
            continue
        if not words[i].startswith("-"):
            operands.append(words[i])
        i += 1
    return scripts or operands[:1]


def grep_stops_early(words):
    """True when grep's options make it stop before the end of its input."""
    i = 1
    while i < len(words):
        arg = words[i]
        if arg == "--":
            return False
        if arg.startswith("--"):
            if arg.startswith(GREP_EARLY_LONG):
                return True
        elif arg.startswith("-") and len(arg) > 1:
            for j, letter in enumerate(arg[1:]):
                if letter in GREP_EARLY:
                    return True
                if letter in GREP_VALUES:
                    if j == len(arg) - 2:
                        i += 1  # its value is the next word
                    break
        i += 1
    return False


def stops_early(words):
    """True when the command of words may stop reading before its input ends."""
    words = unwrapped(words)
    if not words:
        return False
    name = os.path.basename(words[0])
    if name in ("grep", "egrep", "fgrep", "zgrep"):
        return grep_stops_early(words)
    if name in ("head", "cmp", "read"):
        return True
    if name == "sort":
        return any(re.fullmatch(r"-[a-zA-Z]*[cC][a-zA-Z]*|--check(=.*)?", w) for w in words[1:])
    if name == "sed":
        return any(SED_QUIT.search(SED_SUBSTITUTION.sub("", s))
                   for s in scripts_of(words, {"-e", "--expression"}))
    if name in ("awk", "gawk", "mawk"):
        return any(AWK_EXIT.search(s) for s in scripts_of(words, {"-e", "--source"},
                                                           {"-v", "--assign", "-F",
                                                            "--field-separator"}))
    if name == "perl":
        return any(PERL_EXIT.search(SED_SUBSTITUTION.sub("", s))
                   for s in scripts_of(words, {"-e", "-E"}))
    return False


def last_readers(command):
    """The simple commands that may be the last to read what a pipe gives command: a block's
    last command, and each side of an && or || list (either may run last)."""
    if command.get("Type") in ("Block", "Subshell") and command.get("Stmts"):
        return last_readers(command["Stmts"][-1].get("Cmd", {}))
    if command.get("Type") == "BinaryCmd" and command.get("Op") in LISTS:
        return (last_readers(command.get("X", {}).get("Cmd", {})) +
                last_readers(command.get("Y", {}).get("Cmd", {})))
    return [command] if command.get("Type") == "CallExpr" else []


def readers(tree):
    """Yields every command that reads from a pipe in the syntax tree, with its line."""
    if isinstance(tree, list):
        for item in tree:
            yield from readers(item)
    elif isinstance(tree, dict):
        if tree.get("Type") == "BinaryCmd" and tree.get("Op") in PIPES:
            for command in last_readers(tree.get("Y", {}).get("Cmd", {})):
                yield ([word(w) for w in command.get("Args", [])],
                       tree["X"]["Pos"]["Line"])
        for value in tree.values():
            yield from readers(value)


def tracked_scripts():
    """The shell scripts git tracks in the tree, but this script's test."""
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    listed = subprocess.run(["git", "-C", top, "ls-files", "-z", "*.sh", ".ci/run"],
                            capture_output=True, text=True)
    if listed.returncode != 0:
        sys.exit("lint-pipes: git lists no scripts here (" + listed.stderr.strip() +
                 "): name the files")
    return [os.path.join(top, f) for f in listed.stdout.split("\0")
            if f and f != "tests/scripts/lint_pipes_test.sh"]


def main():
    files = sys.argv[1:] or tracked_scripts()
    found = []
    for path in files:
        with open(path, encoding="utf-8") as script:
            parsed = subprocess.run(["shfmt", "--to-json", "--language-dialect", "bash"],
                                    stdin=script, capture_output=True, text=True)
        if parsed.returncode != 0:
            sys.exit(f"lint-pipes: shfmt cannot parse {path}: {parsed.stderr.strip()}")
        for words, line in readers(json.loads(parsed.stdout)):
            if stops_early(words):
                found.append(f"{path}:{line}: | {' '.join(words)}")
    if found:
        print("a reader that stops early ends a pipe (under pipefail the pipe can fail by"
              " chance):", *sorted(set(found), key=lambda f: (f.split(":")[0],
                                                                int(f.split(":")[1]))),
              sep="\n", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
