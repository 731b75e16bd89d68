#!/usr/bin/env python3
"""Checks that every GL entry point a built plugin library can call is core in
OpenGL 4.1, or an extension entry point on the allow-list whose extension
flag the library also reads (so a call can sit behind its check).

The entry points come from the library itself, so every code path counts:
its undefined gl* functions (GL 1.x, bound at load) and the __glew* pointer
variables it reads (everything later, called through GLEW). Khronos'
registry, gl.xml, says where each one became core.

usage: gl41-entry-points.py LIBRARY GL_XML ALLOW_LIST
"""
import subprocess
import sys
import xml.etree.ElementTree as ET

CORE = (4, 1)


def version(text):
    major, minor = text.split(".")
    return int(major), int(minor)


def registry(path):
    """(core: entry point -> version it became core in, at most 4.1, in the
    core profile; extensions: extension name -> its entry points)."""
    root = ET.parse(path).getroot()
    core, removed = {}, set()
    for feature in root.iter("feature"):
        if feature.get("api") != "gl" or version(feature.get("number")) > CORE:
            continue
        number = feature.get("number")
        for require in feature.iter("require"):
            if require.get("profile") in (None, "core"):
                for command in require.iter("command"):
                    core.setdefault(command.get("name"), number)
        for remove in feature.iter("remove"):
            if remove.get("profile") in (None, "core"):
                removed.update(c.get("name") for c in remove.iter("command"))
    for name in removed:
        core.pop(name, None)
    extensions = {}
    for extension in root.iter("extension"):
        names = extensions.setdefault(extension.get("name"), set())
        for require in extension.iter("require"):
            names.update(c.get("name") for c in require.iter("command"))
    return core, extensions


def library_references(path):
    """(entry points the library can call, GLEW extension flags it reads,
    window-system calls)."""
    out = subprocess.run(["nm", "-D", "--undefined-only", path], check=True, capture_output=True, text=True).stdout
    calls, flags, window = set(), set(), set()
    for line in out.splitlines():
        name = line.split()[-1].split("@")[0]
        if name.startswith("__GLEW_"):
            flags.add("GL_" + name[len("__GLEW_"):])
        elif name.startswith("__glew"):
            calls.add("gl" + name[len("__glew"):])
        elif name.startswith(("glX", "wgl")):
            window.add(name)
        elif name.startswith("gl") and not name.startswith("glew"):
            calls.add(name)
    return calls, flags, window


def allow_list(path):
    """entry point -> the extension it belongs to."""
    allowed = {}
    with open(path) as text:
        for line in text:
            line = line.split("#")[0].split()
            if line:
                allowed[line[0]] = line[1]
    return allowed


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    core, extensions = registry(sys.argv[2])
    calls, flags, window = library_references(sys.argv[1])
    allowed = allow_list(sys.argv[3])
    faults = []
    for name, extension in sorted(allowed.items()):
        if name not in extensions.get(extension, ()):
            faults.append(f"allow-list: {name} is not an entry point of {extension} in the registry")

    by_version, extension_calls = {}, []
    for name in sorted(calls):
        if name in core:
            by_version.setdefault(core[name], []).append(name)
        elif name in allowed:
            extension = allowed[name]
            if extension not in flags:
                faults.append(f"{name} ({extension}) is called but the library never reads {extension}'s flag")
            extension_calls.append(f"{name} ({extension}, checked)")
        else:
            faults.append(f"{name} is not core in OpenGL 4.1 and not on the allow-list")

    for number in sorted(by_version, key=version):
        print(f"core since {number}: {' '.join(by_version[number])}")
    if extension_calls:
        print("extension entry points behind their check: " + ", ".join(extension_calls))
    unused = sorted(set(allowed) - calls)
    if unused:
        print("allow-listed, not referenced by this build: " + " ".join(unused))
    if window:
        print("window-system calls (not GL): " + " ".join(sorted(window)))
    for fault in faults:
        print("FAULT: " + fault)
    core_count = sum(len(v) for v in by_version.values())
    print(f"gl41 entry points: {len(calls)} referenced, {core_count} core in 4.1, "
          f"{len(extension_calls)} allow-listed extension entry points, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
