"""The shared library through cffi in ABI mode.

The declarations are read from ``include/marvolt.h`` itself, so the C
contract is written down once: comments, preprocessor lines and the export
and format attributes are dropped, and the integer ``#define`` constants become
module attributes.  The header is found beside the package (a source tree or
an install with ``share/marvolt``) or named by ``MARVOLT_HEADER``; the library
is named by ``MARVOLT_LIBRARY`` or found in the usual build directories.
"""

from __future__ import annotations

import os
import re
import threading
from pathlib import Path
from typing import Any

import cffi

_HERE = Path(__file__).resolve().parent
_ROOT = _HERE.parent.parent


def _find(env: str, candidates: list[Path], what: str) -> Path:
    named = os.environ.get(env)
    if named:
        path = Path(named)
        if not path.is_file():
            raise ImportError(f"marvolt: {env}={named} is not a file")
        return path
    for path in candidates:
        if path.is_file():
            return path
    tried = ", ".join(str(p) for p in candidates)
    raise ImportError(f"marvolt: cannot find the {what}; set {env} (looked in {tried})")


def header_path() -> Path:
    return _find("MARVOLT_HEADER", [_ROOT / "include" / "marvolt.h",
                                    _HERE / "marvolt.h"], "C header marvolt.h")


def library_path() -> Path:
    builds = ["build/release", "build/rel", "build/test-release"]
    return _find("MARVOLT_LIBRARY", [_ROOT / b / "libmarvoltjni.so" for b in builds]
                 + [_HERE / "libmarvoltjni.so"], "library libmarvoltjni.so")


_DEFINE = re.compile(r"^#define\s+(MVR_\w+)\s+\(?(?:\(\w+\))?(0x[0-9A-Fa-f]+|\d+)[uU]?\)?", re.M)


def declarations(text: str) -> tuple[str, dict[str, int]]:
    """The cdef text of a header, and its integer constants."""
    constants = {m.group(1): int(m.group(2), 0) for m in _DEFINE.finditer(text)}
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    # Preprocessor lines, continued lines included.
    text = re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", " ", text, flags=re.M)
    text = re.sub(r"__attribute__\s*\(\((?:[^()]|\([^()]*\))*\)\)", " ", text)
    text = text.replace("MVR_API", " ").replace('extern "C" {', " ")
    # The closing brace of extern "C" is the one left at top level.
    depth, out = 0, []
    for ch in text:
        if ch == "{":
            depth += 1
        elif ch == "}":
            if depth == 0:
                continue
            depth -= 1
        out.append(ch)
    return "".join(out), constants


ffi = cffi.FFI()
_cdef, constants = declarations(header_path().read_text(encoding="utf-8"))
ffi.cdef(_cdef)
lib: Any = ffi.dlopen(str(library_path()))

NOT_FOUND = constants["MVR_NOT_FOUND"]
UNBOUNDED = constants["MVR_UNBOUNDED"]

# Native objects alive, by kind: every allocation made by this package adds one
# and its single release takes it away (the tests read it to see nothing is
# lost or released twice).
_live: dict[str, int] = {}
_live_lock = threading.Lock()


def count_alloc(kind: str) -> None:
    with _live_lock:
        _live[kind] = _live.get(kind, 0) + 1


def count_free(kind: str) -> None:
    with _live_lock:
        _live[kind] -= 1


def live_objects() -> dict[str, int]:
    """Native objects this process holds through the package, by kind."""
    with _live_lock:
        return {k: v for k, v in _live.items() if v}
