"""Entities and immutable description values.

A description is a conjunction of concept names, negated names, at-least and
at-most number restrictions and universal restrictions, as the engine holds
it.  Values are built with operators on the entities of a terminology::

    Dog & ~Cat & has_pet.min(1) & has_pet.only(Dog)

and print in the Manchester-like text of the command-line tool.
"""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Iterable, Iterator, Union


@dataclass(frozen=True)
class Entity:
    """A named thing of a terminology: its engine handle, name, IRI and label.

    Entities are equal when their kinds and handles are."""

    handle: int
    name: str
    iri: str | None = field(default=None, compare=False)
    label: str | None = field(default=None, compare=False)

    def __repr__(self) -> str:
        return self.name


class Concept(Entity):
    """A concept name; as a description it is the conjunction of itself alone."""

    def description(self) -> "Description":
        return Description(atoms=(self,))

    def __and__(self, other: "DescriptionLike") -> "Description":
        return self.description() & other

    def __rand__(self, other: "DescriptionLike") -> "Description":
        return as_description(other) & self.description()

    def __invert__(self) -> "Description":
        return Description(negated=(self,))


class Role(Entity):
    """A role name, from which restrictions are made."""

    def min(self, n: int) -> "Description":
        """At least n role successors (at least 0 is no restriction)."""
        _check_number(n)
        return Description(at_least=((self, n),)) if n > 0 else THING

    def max(self, n: int) -> "Description":
        """At most n role successors."""
        _check_number(n)
        return Description(at_most=((self, n),))

    def exactly(self, n: int) -> "Description":
        return self.min(n) & self.max(n)

    def some(self) -> "Description":
        """At least one successor (``some Thing``)."""
        return self.min(1)

    def none(self) -> "Description":
        """No successor at all."""
        return self.max(0)

    def only(self, filler: "DescriptionLike") -> "Description":
        """Every successor is described by filler (an empty filler restricts nothing)."""
        f = as_description(filler)
        return Description(only=((self, f),)) if f else THING


class Individual(Entity):
    """An individual: the offers and requests of a marketplace."""


def _check_number(n: int) -> None:
    if not isinstance(n, int) or isinstance(n, bool) or not 0 <= n < 0xFFFFFFFF:
        raise ValueError(f"a number restriction needs a whole number from 0 to {0xFFFFFFFF - 1}, not {n!r}")


class Description:
    """An immutable conjunction, in the order its parts were added.

    Adding a part that is already there changes nothing; of two number
    restrictions on one role the stronger stays (the larger at-least, the
    smaller at-most) and two universal restrictions on one role merge their
    fillers, as the engine's additions do.  The empty description is
    ``THING``.  Equality is structural and order-sensitive."""

    __slots__ = ("atoms", "negated", "at_least", "at_most", "only", "_hash")

    atoms: tuple[Concept, ...]
    negated: tuple[Concept, ...]
    at_least: tuple[tuple[Role, int], ...]
    at_most: tuple[tuple[Role, int], ...]
    only: tuple[tuple[Role, "Description"], ...]

    def __init__(self, atoms: Iterable[Concept] = (), negated: Iterable[Concept] = (),
                 at_least: Iterable[tuple[Role, int]] = (), at_most: Iterable[tuple[Role, int]] = (),
                 only: Iterable[tuple[Role, "Description"]] = ()) -> None:
        a: list[Concept] = []
        for c in atoms:
            if c not in a:
                a.append(c)
        n: list[Concept] = []
        for c in negated:
            if c not in n:
                n.append(c)
        gts: dict[Role, int] = {}
        for r, k in at_least:
            if k > 0 and k > gts.get(r, 0):
                gts[r] = k
        lts: dict[Role, int] = {}
        for r, k in at_most:
            if r not in lts or k < lts[r]:
                lts[r] = k
        uvs: dict[Role, Description] = {}
        for r, f in only:
            if f:
                uvs[r] = uvs[r] & f if r in uvs else f
        object.__setattr__(self, "atoms", tuple(a))
        object.__setattr__(self, "negated", tuple(n))
        object.__setattr__(self, "at_least", tuple(gts.items()))
        object.__setattr__(self, "at_most", tuple(lts.items()))
        object.__setattr__(self, "only", tuple(uvs.items()))
        object.__setattr__(self, "_hash", None)

    def __setattr__(self, name: str, value: object) -> None:
        raise AttributeError("descriptions are immutable")

    def __reduce__(self):
        return (Description, (self.atoms, self.negated, self.at_least, self.at_most, self.only))

    def _key(self) -> tuple:
        return (self.atoms, self.negated, self.at_least, self.at_most, self.only)

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Description) and self._key() == other._key()

    def __hash__(self) -> int:
        if self._hash is None:
            object.__setattr__(self, "_hash", hash(self._key()))
        return self._hash  # type: ignore[return-value]

    def __bool__(self) -> bool:
        return bool(self.atoms or self.negated or self.at_least or self.at_most or self.only)

    def __len__(self) -> int:
        """Constituents at the top level (a universal restriction counts one)."""
        return len(self.atoms) + len(self.negated) + len(self.at_least) + len(self.at_most) + len(self.only)

    def __and__(self, other: "DescriptionLike") -> "Description":
        o = as_description(other)
        return Description(self.atoms + o.atoms, self.negated + o.negated, self.at_least + o.at_least,
                           self.at_most + o.at_most, self.only + o.only)

    def __rand__(self, other: "DescriptionLike") -> "Description":
        return as_description(other) & self

    def at_least_of(self, role: Role) -> int:
        return dict(self.at_least).get(role, 0)

    def at_most_of(self, role: Role) -> int | None:
        """The at-most number on role, or None when unbounded."""
        return dict(self.at_most).get(role)

    def filler_of(self, role: Role) -> "Description | None":
        return dict(self.only).get(role)

    def entities(self) -> Iterator[Entity]:
        """Every concept and role named in the description, fillers included."""
        yield from self.atoms
        yield from self.negated
        for r, _ in self.at_least + self.at_most:
            yield r
        for r, f in self.only:
            yield r
            yield from f.entities()

    def __repr__(self) -> str:
        return manchester(self)

    __str__ = __repr__


DescriptionLike = Union[Description, Concept]

THING = Description()


def as_description(x: DescriptionLike) -> Description:
    if isinstance(x, Description):
        return x
    if isinstance(x, Concept):
        return x.description()
    raise TypeError(f"expected a Description or a Concept, not {type(x).__name__}")


def _parts(d: Description) -> list[str]:
    """The parts' texts in the command-line tool's order: names, negated
    names, universal restrictions (each group by text), then at-least, exact
    and at-most restrictions (each by role name, then number)."""
    parts = sorted(c.name for c in d.atoms)
    parts += sorted(f"not {c.name}" for c in d.negated)
    parts += sorted(f"{r.name} only {_filler(f)}" for r, f in d.only)
    most, least = dict(d.at_most), dict(d.at_least)
    numbers: dict[str, list[tuple[str, int]]] = {"min": [], "exactly": [], "max": []}
    for r, n in d.at_least:
        numbers["exactly" if most.get(r) == n else "min"].append((r.name, n))
    numbers["max"] = [(r.name, n) for r, n in d.at_most if least.get(r) != n]
    for word, group in numbers.items():
        parts += [f"{role} {word} {n}" for role, n in sorted(group)]
    return parts


def _filler(f: Description) -> str:
    """A single name as it is, anything longer in parentheses."""
    text = manchester(f)
    return text if not f or (len(f) == 1 and f.atoms) else f"({text})"


def manchester(d: Description) -> str:
    """The text the command-line tool prints for a description: Manchester
    syntax with short names, ``Thing`` for the empty description."""
    parts = _parts(d)
    if not parts:
        return "Thing"
    if len(parts) == 1:
        return parts[0]
    names = len(d.atoms)
    return " and ".join(p if i < names else f"({p})" for i, p in enumerate(parts))
