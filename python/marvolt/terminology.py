"""The terminology builder: concepts with their descriptions, told
subsumers, definitions and named equivalences, roles, and individuals."""

from __future__ import annotations

import uuid
from dataclasses import dataclass
from typing import Iterable, Iterator

from .description import THING, Concept, Description, DescriptionLike, Entity, Individual, Role, as_description
from .errors import InvalidHandleError

TOP = 1
BOTTOM = 2
OWL = "http://www.w3.org/2002/07/owl#"


@dataclass(frozen=True)
class ConceptEntry:
    """What the terminology tells about one concept: its description, the
    concepts told to subsume it, the concepts told equivalent to it, and
    whether it is defined (equivalent to its description) or primitive
    (only subsumed by it)."""

    concept: Concept
    description: Description = THING
    told_subsumers: tuple[Concept, ...] = ()
    equivalents: tuple[Concept, ...] = ()
    defined: bool = False


class Terminology:
    """Concepts, roles and individuals with engine handles chosen here:
    ``thing`` is handle 1, ``nothing`` handle 2, every other entity counts up
    from 3.  Names are unique per kind.

    >>> t = Terminology()
    >>> pet = t.concept("Pet")
    >>> dog = t.concept("Dog", parents=[pet])
    >>> owns = t.role("owns")
    >>> owner = t.define("DogOwner", owns.some() & owns.only(dog))
    """

    def __init__(self) -> None:
        self.thing = Concept(TOP, "Thing", OWL + "Thing")
        self.nothing = Concept(BOTTOM, "Nothing", OWL + "Nothing")
        self._next = 3
        self._entities: dict[int, Entity] = {TOP: self.thing, BOTTOM: self.nothing}
        self._names: dict[tuple[type, str], Entity] = {(Concept, "Thing"): self.thing,
                                                      (Concept, "Nothing"): self.nothing}
        self._concepts: dict[int, ConceptEntry] = {}
        self._individuals: dict[int, tuple[Individual, Description]] = {}
        self._key: str | None = None

    # ---- entities ----

    def _new(self, kind: type, name: str, iri: str | None, label: str | None, handle: int | None) -> Entity:
        if not isinstance(name, str) or not name:
            raise ValueError(f"an entity needs a non-empty name, not {name!r}")
        if (kind, name) in self._names:
            raise ValueError(f"a {kind.__name__.lower()} named {name!r} exists already")
        if handle is None:
            handle = self._next
        elif handle in self._entities or handle < 0 or handle >= 2 ** 64:
            raise InvalidHandleError(f"handle {handle} is taken or out of range")
        self._next = max(self._next, handle + 1)
        e = kind(handle, name, iri, label)
        self._entities[handle] = e
        self._names[(kind, name)] = e
        self._key = None
        return e

    def concept(self, name: str, *, parents: Iterable[Concept] = (), description: DescriptionLike | None = None,
                iri: str | None = None, label: str | None = None, handle: int | None = None) -> Concept:
        """A new primitive concept, subsumed by its parents and its description."""
        c = self._new(Concept, name, iri, label, handle)
        assert isinstance(c, Concept)
        self._concepts[c.handle] = ConceptEntry(c)
        if parents or description is not None:
            self.tell(c, description if description is not None else THING, parents=parents)
        return c

    def role(self, name: str, *, iri: str | None = None, label: str | None = None,
             handle: int | None = None) -> Role:
        r = self._new(Role, name, iri, label, handle)
        assert isinstance(r, Role)
        return r

    def individual(self, name: str, description: DescriptionLike = THING, *, iri: str | None = None,
                   label: str | None = None, handle: int | None = None) -> Individual:
        """A new individual with its description."""
        d = as_description(description)
        self._check(d)
        i = self._new(Individual, name, iri, label, handle)
        assert isinstance(i, Individual)
        self._individuals[i.handle] = (i, d)
        return i

    # ---- told facts ----

    def tell(self, concept: Concept, description: DescriptionLike = THING, *, parents: Iterable[Concept] = ()) -> None:
        """concept is subsumed by description and by each parent (added to what was told)."""
        e = self._entry(concept)
        d = as_description(description)
        ps = tuple(parents)
        self._check(d, *ps)
        told = list(e.told_subsumers)
        for p in ps + d.atoms:
            if p not in told:
                told.append(p)
        self._concepts[concept.handle] = ConceptEntry(concept, e.description & Description(atoms=ps) & d,
                                                      tuple(told), e.equivalents, e.defined)
        self._key = None

    def define(self, concept: Concept | str, definition: DescriptionLike, **entity: object) -> Concept:
        """concept is equivalent to definition; a name makes a new concept."""
        c = self.concept(concept, **entity) if isinstance(concept, str) else concept  # type: ignore[arg-type]
        e = self._entry(c)
        d = as_description(definition)
        self._check(d)
        if e.description:
            raise ValueError(f"{c.name} has a told description already; a definition replaces none")
        self._concepts[c.handle] = ConceptEntry(c, d, d.atoms, e.equivalents, True)
        self._key = None
        return c

    def equivalent(self, *concepts: Concept) -> None:
        """The concepts are told equivalent to each other (a synonym group)."""
        self._check(*concepts)
        for c in concepts:
            e = self._entry(c)
            eq = list(e.equivalents)
            eq += [o for o in concepts if o != c and o not in eq]
            self._concepts[c.handle] = ConceptEntry(c, e.description, e.told_subsumers, tuple(eq), e.defined)
        self._key = None

    def add_entry(self, entry: ConceptEntry) -> None:
        """Replaces what is told about entry.concept with entry as it is."""
        self._check(entry.concept, entry.description, *entry.told_subsumers, *entry.equivalents)
        self._concepts[entry.concept.handle] = entry
        self._key = None

    def _entry(self, c: Concept) -> ConceptEntry:
        self._check(c)
        if c.handle in (TOP, BOTTOM):
            raise ValueError(f"{c.name} is built in; nothing can be told about it")
        return self._concepts[c.handle]

    def _check(self, *items: object) -> None:
        """Every entity named is one of this terminology's."""
        for x in items:
            ents = x.entities() if isinstance(x, Description) else [x]
            for e in ents:
                if not isinstance(e, Entity) or self._entities.get(e.handle) != e:
                    raise InvalidHandleError(f"{e!r} (handle {getattr(e, 'handle', '?')}) is not an entity "
                                             "of this terminology")

    # ---- reading back ----

    def entity(self, handle: int) -> Entity:
        try:
            return self._entities[handle]
        except KeyError:
            raise InvalidHandleError(f"no entity of this terminology has handle {handle}") from None

    def __getitem__(self, name: str) -> Entity:
        """The entity with that name: a concept, else a role, else an individual."""
        for kind in (Concept, Role, Individual):
            e = self._names.get((kind, name))
            if e is not None:
                return e
        raise KeyError(name)

    def concept_named(self, name: str) -> Concept:
        return self._names[(Concept, name)]  # type: ignore[return-value]

    def role_named(self, name: str) -> Role:
        return self._names[(Role, name)]  # type: ignore[return-value]

    def individual_named(self, name: str) -> Individual:
        return self._names[(Individual, name)]  # type: ignore[return-value]

    @property
    def concepts(self) -> dict[int, ConceptEntry]:
        """Told concepts by handle, in the order they were added."""
        return dict(self._concepts)

    @property
    def individuals(self) -> dict[Individual, Description]:
        return {i: d for i, d in self._individuals.values()}

    def roles(self) -> Iterator[Role]:
        return (e for e in self._entities.values() if isinstance(e, Role))

    @property
    def next_handle(self) -> int:
        """The first handle no entity of the terminology uses."""
        return self._next

    @property
    def key(self) -> str:
        """An identifier of this content, new after every change (workers keep
        one reasoner per key)."""
        if self._key is None:
            self._key = uuid.uuid4().hex
        return self._key

    def __getstate__(self) -> dict:
        state = self.__dict__.copy()
        state["_key"] = self.key
        return state

    def __repr__(self) -> str:
        return (f"<Terminology: {len(self._concepts)} concepts, {sum(1 for _ in self.roles())} roles, "
                f"{len(self._individuals)} individuals>")
