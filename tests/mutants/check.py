"""The mutation check's quick pass (tests/mutants/run --check): applies every fault to the
checkout's text in memory and compiles, with -fsyntax-only and the build's own flags, each
translation unit the fault changes, so that a fault which no longer applies, or no longer
compiles, is noticed without building the mutants.

usage: check.py ROOT CHECKS JOBS BUILD [WINDOWS-BUILD]

CHECKS holds the faults' changes as NUL-separated fields, six a change: fault, description,
tests (as the faults' files give them), file (relative to ROOT), old text, new text. BUILD and
WINDOWS-BUILD are build folders holding compile_commands.json; the second may be missing, and
then the Windows-only faults are only applied, not compiled (said in the output).

A mutated file is compiled in its place: the fault's files are written to a folder of their own,
searched before the checkout for every include folder of the checkout, so that a translation
unit which includes a mutated header reads the mutated one; the unit itself is compiled from a
copy there too (a quoted include is looked for beside the including file first). The project
includes its headers by their path from an include folder, which is what makes this work; a
fault none of whose compiled units read a mutated file fails the check. For a mutated source file its own translation unit is compiled; for a mutated header,
every translation unit that includes it, of the fault's test programs and of the libraries and
programs (not of other tests). A unit that compiled is remembered in the build folder, by the
hash of everything it read, and not compiled again until one of those files changes.
"""

import concurrent.futures
import difflib
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
COPIES = {}  # a file copied for the check -> the build's own


def read_changes(path):
    with open(path, "rb") as f:
        fields = f.read().split(b"\0")[:-1]
    faults = {}
    for i in range(0, len(fields), 6):
        fault, desc, units, rel, old, new = (x.decode("utf-8") for x in fields[i:i + 6])
        entry = faults.setdefault(fault, {"desc": desc, "units": units.split(), "changes": []})
        entry["changes"].append((rel, old, new))
    return faults


def apply_changes(root, fault, changes):
    """The fault's files as it makes them, {rel: (before, after)}; exits on a change that
    cannot be made."""
    texts, before = {}, {}
    for rel, old, new in changes:
        if rel not in texts:
            path = os.path.join(root, rel)
            if not os.path.isfile(path):
                sys.exit("mutants: fault %s: %s not found" % (fault, rel))
            with open(path, encoding="utf-8", newline="") as f:
                texts[rel] = before[rel] = f.read()
        count = texts[rel].count(old)
        if count != 1:
            sys.exit("mutants: fault %s: %s holds the text to change %d times, not once:\n%s"
                     % (fault, rel, count, old))
        texts[rel] = texts[rel].replace(old, new)
    for rel in texts:
        if texts[rel] == before[rel]:
            sys.exit("mutants: fault %s: %s did not change" % (fault, rel))
    return {rel: (before[rel], texts[rel]) for rel in texts}


class Build:
    """One build folder's translation units, read from its compile_commands.json."""

    def __init__(self, root, folder, name):
        self.root, self.folder, self.name = root, folder, name
        with open(os.path.join(folder, "compile_commands.json"), encoding="utf-8") as f:
            entries = json.load(f)
        self.units = {}  # rel -> (directory, argv, target, absolute path)
        for e in entries:
            argv = e["arguments"] if "arguments" in e else shlex.split(e["command"])
            path = os.path.realpath(os.path.join(e["directory"], e["file"]))
            rel = os.path.relpath(path, root)
            if rel.startswith(".."):
                continue  # not of the checkout (GoogleTest's sources)
            target = None
            if "-o" in argv:
                m = re.search(r"CMakeFiles/([^/]+)\.dir/", argv[argv.index("-o") + 1])
                target = m.group(1) if m else None
            self.units[rel] = (e["directory"], argv, target, path)
        self.includes = {}  # rel -> the checkout's files it includes, directly
        self._included = {}

    def include_folders(self, argv):
        """The checkout's include folders of a command, relative to the checkout."""
        folders = []
        for i, a in enumerate(argv):
            path = None
            if a in ("-I", "-iquote") and i + 1 < len(argv):
                path = argv[i + 1]
            elif a.startswith("-I") and len(a) > 2:
                path = a[2:]
            if path is not None:
                rel = os.path.relpath(os.path.realpath(path), self.root)
                if not rel.startswith(".."):
                    folders.append("" if rel == "." else rel)
        return folders

    def included(self, rel, folders):
        """Every file of the checkout that rel includes, directly or not (by the text of its
        include lines, whatever the preprocessor conditions around them)."""
        key = (rel, tuple(folders))
        if key in self._included:
            return self._included[key]
        seen, todo = set(), [rel]
        while todo:
            here = todo.pop()
            if here not in self.includes:
                found = []
                try:
                    with open(os.path.join(self.root, here), encoding="utf-8", errors="replace") as f:
                        text = f.read()
                except OSError:
                    text = ""
                for name in INCLUDE.findall(text):
                    for folder in folders:
                        candidate = os.path.normpath(os.path.join(folder, name))
                        if os.path.isfile(os.path.join(self.root, candidate)):
                            found.append(candidate)
                            break
                self.includes[here] = found
            for inc in self.includes[here]:
                if inc not in seen:
                    seen.add(inc)
                    todo.append(inc)
        self._included[key] = seen
        return seen

    def units_for(self, rel, programs):
        """The translation units that compile rel: its own, or for a header those that include
        it, of the given test programs and of the targets that are no tests."""
        if rel in self.units:
            return [rel]
        found = []
        for unit, (_, argv, target, _) in sorted(self.units.items()):
            if target in programs or not is_test_target(target):
                if rel in self.included(unit, self.include_folders(argv)):
                    found.append(unit)
        return found


def is_test_target(target):
    return target is not None and (target.endswith("_test") or target == "test_support")


def syntax_command(build, unit, overlay, mutated):
    """The unit's compile command, only checking it, with the overlay's folders searched first,
    and the file it names changed to the mutated one when the unit is mutated."""
    directory, argv, _, source = build.units[unit]
    out, skip = [], False
    for i, a in enumerate(argv):
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a.startswith("-I") and len(a) > 2 or a in ("-I", "-iquote"):
            path = a[2:] if a.startswith("-I") and len(a) > 2 else argv[i + 1]
            rel = os.path.relpath(os.path.realpath(path), build.root)
            if not rel.startswith(".."):
                out.append("-I" + os.path.normpath(os.path.join(overlay, rel)))
        if a in ("-I", "-iquote"):
            out.extend([a, argv[i + 1]])
            skip = True
            continue
        out.append(a)
    # The unit is compiled from the overlay even when it is not mutated: a quoted include is
    # looked for beside the including file first, where the checkout's own header would be.
    copy = os.path.join(overlay, unit)
    if unit not in mutated and not os.path.exists(copy):
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copyfile(source, copy)
    out = [copy if os.path.realpath(os.path.join(directory, a)) == source else a for a in out]
    # The mutants are built without -Werror: a fault may well leave a parameter unused.
    out = [a for a in out if a != "-Werror"]
    # A precompiled header is read from a copy of its text: the build beside this check may be
    # writing the compiled one at this moment.
    for i in range(len(out) - 1):
        if out[i] == "-include" and os.path.exists(out[i + 1] + ".gch"):
            text = os.path.join(os.path.dirname(overlay), "precompiled",
                                hashlib.sha256(out[i + 1].encode()).hexdigest()[:16],
                                os.path.basename(out[i + 1]))
            if not os.path.exists(text):
                os.makedirs(os.path.dirname(text), exist_ok=True)
                shutil.copyfile(out[i + 1], text)
            COPIES[text] = out[i + 1]
            out[i + 1] = text
    return directory, out + ["-fsyntax-only"]


def read_deps(path):
    with open(path, encoding="utf-8") as f:
        text = f.read().replace("\\\n", " ")
    return text.split(":", 1)[1].split() if ":" in text else []


def digest_of(root, command, files):
    """The command and what the compiler read: the checkout's files by their bytes, the
    system's (the compiler's headers) by their size and time."""
    h = hashlib.sha256("\0".join(command).encode())
    for path in sorted(set(files)):
        h.update(b"\0" + path.encode() + b"\0")
        try:
            if path.startswith(root + os.sep):
                with open(path, "rb") as f:
                    h.update(f.read())
            else:
                st = os.stat(path)
                h.update(b"%d %d" % (st.st_size, st.st_mtime_ns))
        except OSError:
            h.update(b"missing")
    return h.hexdigest()


class Cache:
    """The units that compiled, in the build folder: under a key naming the build, the unit, its
    command and the mutated texts, the digest of every other file the compiler read."""

    def __init__(self, root, folder):
        self.root = root
        self.path = os.path.join(folder, "mutants-check-cache.json")
        try:
            with open(self.path, encoding="utf-8") as f:
                self.entries = json.load(f)
        except (OSError, ValueError):
            self.entries = {}
        self.used = {}

    def passed(self, key):
        entry = self.entries.get(key)
        if entry and digest_of(self.root, [], entry["files"]) == entry["digest"]:
            self.used[key] = entry
            return True
        return False

    def remember(self, key, fault, files):
        self.used[key] = {"fault": fault, "files": sorted(set(files)),
                          "digest": digest_of(self.root, [], files)}

    def save(self, checked):
        """Keeps what this run used, and what it had no reason to use (the faults not checked)."""
        kept = {k: e for k, e in self.entries.items() if e.get("fault") not in checked}
        kept.update(self.used)
        try:
            # A name of its own: two checks of one build may end together.
            fd, tmp = tempfile.mkstemp(dir=os.path.dirname(self.path), prefix=".mutants-check.")
            with os.fdopen(fd, "w", encoding="utf-8") as f:
                json.dump(kept, f)
            os.replace(tmp, self.path)
        except OSError:
            pass  # a build folder that cannot be written: no cache


def compile_unit(job, cache):
    """Compiles one unit of a fault: (job, exit status, compiler's messages, whether it read a
    mutated file, whether it was known to compile)."""
    fault, build, unit, directory, command, key, overlay, mutated = job
    if cache.passed(key):
        return job, 0, "", True, True
    with tempfile.NamedTemporaryFile(suffix=".d", delete=False) as deps:
        depfile = deps.name
    try:
        run = subprocess.run(command + ["-MD", "-MF", depfile], cwd=directory,
                             capture_output=True, text=True)
        files = read_deps(depfile) if run.returncode == 0 else []
    finally:
        os.unlink(depfile)
    read, unchanged = set(), []
    for f in (os.path.realpath(os.path.join(directory, f)) for f in files):
        if f.startswith(overlay + os.sep):
            rel = os.path.relpath(f, overlay)
            if rel in mutated:
                read.add(rel)  # its text is in the key
            else:
                unchanged.append(os.path.join(build.root, rel))  # the unit, copied unchanged
        else:
            unchanged.append(COPIES.get(f, f))
    if run.returncode == 0:
        if not read:
            # Every include line was followed, but none of the mutated ones compiled here.
            return job, 0, "", False, False
        cache.remember(key, fault, unchanged)
    return job, run.returncode, run.stderr, True, False


def main():
    root, checks, jobs, build_dir = sys.argv[1:5]
    win_dir = sys.argv[5] if len(sys.argv) > 5 else ""
    root = os.path.realpath(root)
    faults = read_changes(checks)

    native = Build(root, build_dir, "native")
    windows = None
    if win_dir and os.path.isfile(os.path.join(win_dir, "compile_commands.json")):
        windows = Build(root, win_dir, "Windows")

    scratch = tempfile.mkdtemp(prefix="mutants-check.")
    caches = {native.name: Cache(root, native.folder)}
    if windows:
        caches[windows.name] = Cache(root, windows.folder)
    jobs_list, problems, notes = [], [], []
    try:
        for fault, entry in faults.items():
            print("fault %s: %s" % (fault, entry["desc"]))
            files = apply_changes(root, fault, entry["changes"])
            for rel, (before, after) in files.items():
                sys.stdout.writelines(difflib.unified_diff(
                    before.splitlines(True), after.splitlines(True), "a/" + rel, "b/" + rel))
            overlay = os.path.join(scratch, fault)
            for rel, (_, after) in files.items():
                os.makedirs(os.path.dirname(os.path.join(overlay, rel)), exist_ok=True)
                with open(os.path.join(overlay, rel), "w", encoding="utf-8", newline="") as f:
                    f.write(after)
            units = entry["units"]
            on_windows = any(u.startswith("win:") for u in units)
            programs = {re.sub(r"\*\d+$", "", u.split(":", 1)[1] if u.startswith("win:") else u)
                        .split(":", 1)[0] for u in units if not u.startswith("ctest:")}
            for rel in files:
                # A file only the Windows build compiles is compiled there, whatever its tests.
                windows_only = rel not in native.units and not native.units_for(rel, programs)
                builds = [native] + ([windows] if windows and (on_windows or windows_only) else [])
                compiled_by = []
                for build in builds:
                    for unit in build.units_for(rel, programs):
                        directory, command = syntax_command(build, unit, overlay, files)
                        key = hashlib.sha256("\0".join(
                            [build.name, unit] + build.units[unit][1] +
                            [m + "\0" + files[m][1] for m in sorted(files)]).encode()).hexdigest()
                        jobs_list.append((fault, build, unit, directory, command, key, overlay,
                                          sorted(files)))
                        compiled_by.append(build.name)
                if (on_windows or windows_only) and not windows:
                    notes.append("fault %s: %s not compiled for Windows: no %s" % (
                        fault, rel, os.path.join(win_dir or "build-windows", "compile_commands.json")))
                elif not compiled_by:
                    problems.append("fault %s: no translation unit of %s compiles %s"
                                    % (fault, " or ".join(b.name + " build" for b in builds), rel))
        sys.stdout.flush()

        compiled = {}  # (fault, build) -> whether a unit compiled a mutated file
        cached = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, int(jobs))) as pool:
            done = pool.map(lambda j: compile_unit(j, caches[j[1].name]), jobs_list)
            for job, rc, stderr, read_mutation, known in done:
                cached += known
                fault, build, unit = job[:3]
                if rc != 0:
                    problems.append("fault %s does not compile: %s (%s build):\n%s"
                                    % (fault, unit, build.name, stderr.rstrip()))
                compiled.setdefault((fault, build.name), False)
                if read_mutation:
                    compiled[(fault, build.name)] = True
        for (fault, name), read_mutation in compiled.items():
            if not read_mutation:
                problems.append("fault %s: no unit of the %s build read its mutated files"
                                % (fault, name))
        for cache in caches.values():
            cache.save(faults)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    for note in notes:
        print("mutants: " + note)
    print("mutants: %d faults applied; %d translation units compiled, %d more known to compile"
          % (len(faults), len(jobs_list) - cached, cached))
    if problems:
        sys.exit("mutants: " + "\nmutants: ".join(problems))


if __name__ == "__main__":
    main()
