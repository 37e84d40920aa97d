#!/usr/bin/env python3
"""Checks that no circle of includes exists in the source tree.

Every #include "path" of the project names a file from the tree's root. Two
graphs are built from them:

- units: a source file and its header count as one unit (app/lanfeed_app.cpp
  and app/lanfeed_app.h are the unit app/lanfeed_app); a unit points at every
  unit whose header it includes;
- folders: the folder of a file points at the folder of every file it includes.

A circle in either graph is reported and makes the exit status 1, as does an
include from the service core (the folders in CORE) into the shell, the tests
or the benchmarks: the core sits below them all. So does, in the core outside
platform/, a header of one operating system or a conditional on the system:
what differs between Linux and Windows lives in platform/ alone.

Two kinds of header stay in their back ends:

- Qt's headers only in the Qt back end's folders (QT_FOLDERS); anywhere else
  in app/ (the framework's shared units, the program's own logic) or in the
  core they fail the check;
- windows.h, winsock2.h and ws2tcpip.h only in the Windows twins (*_win.cpp)
  of platform/ and tests/, in the Windows back end's folder, and in the
  platform headers that must declare Winsock's types today (WINDOWS_HEADERS).

    tools/check_includes.py [ROOT]            check; print the circles found
    tools/check_includes.py --graph [ROOT]    also print the folder graph
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
SKIPPED_DIRS = {".git", "build"}
CORE = ("platform", "log", "tftp", "notify", "lang")
ABOVE_CORE = ("app", "tests", "bench")
# The Qt back end's folders: Qt's headers belong here.
QT_FOLDERS = ("app/framework/qt", "app/qt")
# Where the rule on Qt's headers applies: the shell and the core.
QT_CHECKED = ("app",) + CORE
QT_INCLUDE = re.compile(r'^\s*#\s*include\s+<(Qt\w*/[^>]*|Q\w+|q\w*\.h)>', re.MULTILINE)
# The Windows back end's folders, and the platform headers that must see
# Winsock's types today (the socket and address types they declare).
WINDOWS_FOLDERS = ("app/framework/win32", "app/win32")
WINDOWS_HEADERS = ("platform/net_address.h", "platform/wait_set.h")
WINDOWS_INCLUDE = re.compile(
    r'^\s*#\s*include\s+<(windows|winsock2|ws2tcpip)\.h>', re.IGNORECASE | re.MULTILINE)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# Headers of one system, and conditionals on the system, that the core may use
# in platform/ only.
SYSTEM_BOUND = re.compile(
    r'^\s*#\s*(include\s+<(sys/|netinet/|arpa/|linux/|unistd\.h|poll\.h|pthread\.h|fcntl\.h'
    r'|netdb\.h|malloc\.h|dlfcn\.h|windows\.h|winsock2\.h|ws2tcpip\.h|io\.h)[^>]*>'
    r'|if(def|ndef)?\b.*\b(_WIN32|__linux__|__unix__|_MSC_VER|__MINGW)\w*)',
    re.MULTILINE)


def source_files(root):
    for directory, subdirs, files in os.walk(root):
        subdirs[:] = sorted(
            d for d in subdirs if d not in SKIPPED_DIRS and not d.startswith("build")
        )
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(directory, name), root)


def includes_of(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as file:
        return INCLUDE.findall(file.read())


def unit_of(path):
    return os.path.splitext(path)[0]


def folder_of(path):
    return os.path.dirname(path) or "."


def strongly_connected(graph):
    """Tarjan's algorithm, iterative; returns the components of more than one
    node and those of one node that points at itself."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    found = []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in graph:
                    continue
                if successor not in index:
                    index[successor] = low[successor] = counter
                    counter += 1
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(sorted(graph[successor]))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1 or node in graph[node]:
                    found.append(sorted(component))
    return found


def system_bound(root, files):
    """Lines of the core outside platform/ that tie it to one system."""
    found = []
    for path in files:
        folder = path.split(os.sep)[0]
        if folder not in CORE or folder == "platform":
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
        for match in SYSTEM_BOUND.finditer(text):
            found.append("%s: %s" % (path, match.group(0).strip()))
    return found


def within(path, folders):
    """Whether `path` (with '/') lies in one of `folders` or below it."""
    return any(path == folder or path.startswith(folder + "/") for folder in folders)


def qt_allowed(path):
    return within(path, QT_FOLDERS)


def windows_allowed(path):
    if within(path, WINDOWS_FOLDERS) or path in WINDOWS_HEADERS:
        return True
    return path.split("/")[0] in ("platform", "tests") and path.endswith("_win.cpp")


def misplaced_headers(root, files):
    """Includes of Qt's or Windows' headers outside the places they belong."""
    found = []
    for path in files:
        slashed = path.replace(os.sep, "/")
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
        if within(slashed, QT_CHECKED) and not qt_allowed(slashed):
            for match in QT_INCLUDE.finditer(text):
                found.append("%s: %s (Qt outside its back end)" % (slashed, match.group(0).strip()))
        if not windows_allowed(slashed):
            for match in WINDOWS_INCLUDE.finditer(text):
                found.append("%s: %s (Windows outside its back end)"
                             % (slashed, match.group(0).strip()))
    return found


def main(argv):
    show_graph = "--graph" in argv
    rest = [a for a in argv if a != "--graph"]
    root = os.path.abspath(rest[0] if rest else os.path.join(os.path.dirname(__file__), ".."))

    files = list(source_files(root))
    known = set(files)
    units = {}
    folders = {}
    upward = []
    for path in files:
        unit = unit_of(path)
        folder = folder_of(path)
        units.setdefault(unit, set())
        folders.setdefault(folder, set())
        for target in includes_of(root, path):
            if target not in known:
                continue  # a system or generated header
            if path.split(os.sep)[0] in CORE and target.split("/")[0] in ABOVE_CORE:
                upward.append("%s -> %s" % (path, target))
            if unit_of(target) != unit:
                units[unit].add(unit_of(target))
            if folder_of(target) != folder:
                folders[folder].add(folder_of(target))

    if show_graph:
        print("folder graph (%d folders):" % len(folders))
        for folder in sorted(folders):
            print("  %s -> %s" % (folder, ", ".join(sorted(folders[folder])) or "-"))

    status = 0
    for name, graph in (("folders", folders), ("units", units)):
        circles = strongly_connected(graph)
        print("%s: %d, circles: %d" % (name, len(graph), len(circles)))
        for circle in circles:
            print("  circle: " + " <-> ".join(circle))
            status = 1
    print("core includes from above it: %d" % len(upward))
    for include in upward:
        print("  " + include)
        status = 1
    bound = system_bound(root, files)
    print("system-bound lines in the core outside platform/: %d" % len(bound))
    for line in bound:
        print("  " + line)
        status = 1
    misplaced = misplaced_headers(root, files)
    print("Qt or Windows headers outside their back ends: %d" % len(misplaced))
    for line in misplaced:
        print("  " + line)
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
