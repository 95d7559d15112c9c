"""The interchange file: a terminology and its individuals as JSON.

``marvolt export ONTOLOGY -o KB.json`` writes it; ``load`` reads it back
without Java.  The schema (``"format": "marvolt-kb"``, ``"version": 1``)::

    {"format": "marvolt-kb", "version": 1, "source": "shop.owl",
     "top": 1, "bottom": 2,
     "concepts":    [{"handle": 3, "iri": "...", "name": "Flat", "label": "a flat" | null,
                      "description": D, "toldSubsumers": [handle, ...],
                      "equivalents": [handle, ...], "defined": false}, ...],
     "classes":     [{"handle": 9, "iri": "...", "name": "...", "label": null}, ...],
     "roles":       [{"handle": 4, "iri": "...", "name": "hasRoom", "label": null}, ...],
     "individuals": [{"handle": 5, "iri": "...", "name": "offer1", "label": null,
                      "description": D}, ...]}

``concepts`` are the told concepts in the order the engine loads them
(Thing and Nothing among them), ``classes`` the named classes nothing is told
about.  A description D names entities by handle; every key may be left out
when empty::

    {"atoms": [h, ...], "negated": [h, ...], "atLeast": [[role, n], ...],
     "atMost": [[role, n], ...], "only": [[role, D], ...]}

One individual per line in this form (``"description"`` with ``"name"``,
``"iri"``, ``"label"``; ``"handle"`` is not needed) is the JSON-lines form
of offers that ``marvolt.dask`` reads.
"""

from __future__ import annotations

import json
import os
from typing import Any, Callable

from .description import Concept, Description, Role
from .errors import MarvoltError
from .terminology import BOTTOM, TOP, ConceptEntry, Terminology

FORMAT = "marvolt-kb"
SCHEMA_VERSION = 1


class FormatError(MarvoltError, ValueError):
    """A file that is not a terminology in this schema."""


def load(path: str | os.PathLike[str]) -> Terminology:
    """The terminology and individuals of an interchange file."""
    with open(path, encoding="utf-8") as f:
        try:
            doc = json.load(f)
        except json.JSONDecodeError as e:
            raise FormatError(f"{path}: not JSON ({e})") from None
    return from_document(doc, str(path))


def loads(text: str) -> Terminology:
    return from_document(json.loads(text), "<string>")


def from_document(doc: Any, where: str = "<document>") -> Terminology:
    if not isinstance(doc, dict) or doc.get("format") != FORMAT:
        raise FormatError(f"{where}: not a {FORMAT} document")
    if doc.get("version") != SCHEMA_VERSION:
        raise FormatError(f"{where}: schema version {doc.get('version')!r}; this package reads {SCHEMA_VERSION}")
    if (doc.get("top"), doc.get("bottom")) != (TOP, BOTTOM):
        raise FormatError(f"{where}: top and bottom must be handles {TOP} and {BOTTOM}")
    t = Terminology()
    try:
        for c in doc.get("concepts", []) + doc.get("classes", []):
            if c["handle"] not in (TOP, BOTTOM):
                t.concept(c["name"], iri=c.get("iri"), label=c.get("label"), handle=c["handle"])
        for r in doc.get("roles", []):
            t.role(r["name"], iri=r.get("iri"), label=r.get("label"), handle=r["handle"])
        reader = description_reader(t)
        for c in doc.get("concepts", []):
            concept = t.entity(c["handle"])
            t.add_entry(ConceptEntry(concept, reader(c.get("description", {})),  # type: ignore[arg-type]
                                     tuple(t.entity(h) for h in c.get("toldSubsumers", [])),  # type: ignore[misc]
                                     tuple(t.entity(h) for h in c.get("equivalents", [])),  # type: ignore[misc]
                                     bool(c.get("defined", False))))
        for i in doc.get("individuals", []):
            t.individual(i["name"], reader(i.get("description", {})), iri=i.get("iri"), label=i.get("label"),
                         handle=i["handle"])
    except (KeyError, TypeError, ValueError) as e:
        raise FormatError(f"{where}: malformed entry ({type(e).__name__}: {e})") from None
    return t


def description_reader(t: Terminology) -> Callable[[Any], Description]:
    """A reader of descriptions in the file's form over t's handles."""
    def concept(h: int) -> Concept:
        e = t.entity(h)
        if not isinstance(e, Concept):
            raise ValueError(f"handle {h} names {e!r}, not a concept")
        return e

    def role(h: int) -> Role:
        e = t.entity(h)
        if not isinstance(e, Role):
            raise ValueError(f"handle {h} names {e!r}, not a role")
        return e

    def read(d: Any) -> Description:
        return Description([concept(h) for h in d.get("atoms", ())], [concept(h) for h in d.get("negated", ())],
                           [(role(r), n) for r, n in d.get("atLeast", ())],
                           [(role(r), n) for r, n in d.get("atMost", ())],
                           [(role(r), read(f)) for r, f in d.get("only", ())])
    return read


def description_document(d: Description) -> dict[str, Any]:
    """The file's form of a description (empty kinds left out)."""
    out: dict[str, Any] = {}
    if d.atoms:
        out["atoms"] = [c.handle for c in d.atoms]
    if d.negated:
        out["negated"] = [c.handle for c in d.negated]
    if d.at_least:
        out["atLeast"] = [[r.handle, n] for r, n in d.at_least]
    if d.at_most:
        out["atMost"] = [[r.handle, n] for r, n in d.at_most]
    if d.only:
        out["only"] = [[r.handle, description_document(f)] for r, f in d.only]
    return out


def offer_line(name: str, d: Description, iri: str | None = None, label: str | None = None) -> str:
    """One offer as a JSON line of the file's individual form."""
    return json.dumps({"name": name, "iri": iri, "label": label, "description": description_document(d)})
