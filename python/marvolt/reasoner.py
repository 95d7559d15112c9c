"""The reasoner: classification, the taxonomy, instances and matchmaking."""

from __future__ import annotations

import enum
import math
import threading
import weakref
from contextlib import contextmanager
from dataclasses import dataclass
from typing import Any, Hashable, Iterable, Iterator, Sequence, Union

from . import _native
from ._native import ffi, lib
from .description import Concept, Description, DescriptionLike, Individual, Role, as_description
from .errors import ClosedError, InvalidHandleError, NativeMemoryError
from .terminology import BOTTOM, TOP, Terminology

# ---- native descriptions ----


def _alloc_desc() -> Any:
    d = lib.mvr_sem_desc_alloc()
    if d == ffi.NULL:
        raise NativeMemoryError("the library could not allocate a description")
    _native.count_alloc("description")
    return d


def _free_desc(d: Any) -> None:
    if d != ffi.NULL:
        lib.mvr_sem_desc_free(d)
        _native.count_free("description")


def to_native(d: Description) -> Any:
    """A new native description with d's parts; the caller frees it with _free_desc."""
    n = _alloc_desc()
    try:
        for c in d.atoms:
            lib.mvr_sem_desc_add_atom(n, c.handle)
        for c in d.negated:
            lib.mvr_sem_desc_add_neg(n, c.handle)
        for r, k in d.at_least:
            lib.mvr_sem_desc_add_gt(n, r.handle, k)
        for r, k in d.at_most:
            lib.mvr_sem_desc_add_lt(n, r.handle, k)
        for r, f in d.only:
            nf = to_native(f)
            try:
                lib.mvr_sem_desc_add_uv(n, r.handle, nf)
            finally:
                _free_desc(nf)
        if lib.mvr_sem_desc_count(n) != len(d):
            raise NativeMemoryError("the library ran out of memory building a description")
    except BaseException:
        _free_desc(n)
        raise
    return n


class _Names:
    """Entities by handle, with stand-ins for handles nobody named."""

    def __init__(self, terminology: Terminology) -> None:
        self.t = terminology

    def get(self, kind: type, h: int) -> Any:
        try:
            e = self.t.entity(h)
        except InvalidHandleError:
            return kind(h, f"#{h}")
        return e

    def desc(self, n: Any) -> Description:
        """The Python value of a native description (only read)."""
        if n == ffi.NULL:
            raise NativeMemoryError("the library ran out of memory for a result")
        atoms = negs = gts = lts = uvs = ()
        v = lib.mvr_sem_desc_get_atoms(n)
        if v != ffi.NULL:
            atoms = [self.get(Concept, v.storage[i]) for i in range(v.count)]
        v = lib.mvr_sem_desc_get_negs(n)
        if v != ffi.NULL:
            negs = [self.get(Concept, v.storage[i]) for i in range(v.count)]
        v = lib.mvr_sem_desc_get_gts(n)
        if v != ffi.NULL:
            gts = [(self.get(Role, v.storage[i].role), v.storage[i].cardinality) for i in range(v.count)]
        v = lib.mvr_sem_desc_get_lts(n)
        if v != ffi.NULL:
            lts = [(self.get(Role, v.storage[i].role), v.storage[i].cardinality) for i in range(v.count)]
        v = lib.mvr_sem_desc_get_uvs(n)
        if v != ffi.NULL:
            uvs = [(self.get(Role, v.storage[i].role), self.desc(v.storage[i].filler)) for i in range(v.count)]
        return Description(atoms, negs, gts, lts, uvs)

    def take(self, n: Any) -> Description:
        """The value of a native description the caller owned, which is freed."""
        try:
            return self.desc(n)
        finally:
            lib.mvr_sem_desc_free(n)


# ---- results ----


class Status(enum.IntEnum):
    """How an offer stands against a request, in ranking order."""

    COMPATIBLE = 0
    INCOMPATIBLE = 1
    INCONSISTENT_OFFER = 2
    INCONSISTENT_REQUEST = 3

    def __str__(self) -> str:
        return self.name.lower().replace("_", " ")


@dataclass(frozen=True)
class RankedOffer:
    """One offer of a ranking.  Penalties are NaN for an inconsistent offer or
    request; the descriptions are None unless asked for (and for those)."""

    offer: Any
    status: Status
    missing_penalty: float
    give_up_penalty: float
    bonus_penalty: float
    missing: Description | None = None
    keep: Description | None = None
    give_up: Description | None = None
    bonus: Description | None = None

    def order_key(self) -> tuple[int, float, float, float]:
        """The ranking's order: status, give-up penalty (incompatible offers),
        missing penalty, then the larger bonus penalty first."""
        if self.status >= Status.INCONSISTENT_OFFER:
            return (int(self.status), 0.0, 0.0, 0.0)
        give_up = self.give_up_penalty if self.status == Status.INCOMPATIBLE else 0.0
        return (int(self.status), give_up, self.missing_penalty, -self.bonus_penalty)

    def same_as(self, other: "RankedOffer") -> bool:
        """Equal offers, statuses, descriptions and penalties (NaN equal to NaN)."""
        def eq(a: float, b: float) -> bool:
            return a == b or (math.isnan(a) and math.isnan(b))
        return (self.offer == other.offer and self.status == other.status
                and eq(self.missing_penalty, other.missing_penalty)
                and eq(self.give_up_penalty, other.give_up_penalty)
                and eq(self.bonus_penalty, other.bonus_penalty)
                and (self.missing, self.keep, self.give_up, self.bonus)
                == (other.missing, other.keep, other.give_up, other.bonus))


@dataclass(frozen=True)
class Abduction:
    """What the supply lacks to satisfy the demand, and its penalty."""

    hypothesis: Description
    penalty: float


@dataclass(frozen=True)
class Contraction:
    """What the demand keeps and gives up to become compatible with the supply."""

    keep: Description
    give_up: Description
    penalty: float


@dataclass(frozen=True)
class Bonus:
    """What the supply offers beyond the demand, and its penalty."""

    extra: Description
    penalty: float


@dataclass(frozen=True)
class Covering:
    """The individuals chosen to cover a request (each with its normal form),
    in the order the knowledge base holds them, and the rest no one covers."""

    selected: tuple[tuple[Individual, Description], ...]
    uncovered: Description


Operand = Union[Individual, Concept, Description]

# ---- the reasoner ----


def _free_reasoner(ptr: Any) -> None:
    lib.mvr_reasoner_free(ptr)
    _native.count_free("reasoner")


def _free_ranking(ptr: Any) -> None:
    lib.mvr_ranking_free(ptr)
    _native.count_free("ranking")


class Reasoner:
    """A reasoner over a terminology and its individuals (loaded with type 1).

    Use it as a context manager, or call close(); the native reasoner is also
    freed when the object is collected.  A reasoner is used by one thread at a
    time: calls from several threads are serialised by a lock.

    >>> with Reasoner(t) as r:
    ...     r.classify()
    ...     r.parents(dog)
    """

    def __init__(self, terminology: Terminology) -> None:
        self.terminology = terminology
        self._names = _Names(terminology)
        self._lock = threading.RLock()
        self._loaded: dict[int, Individual] = {i.handle: i for i in terminology.individuals}
        self._next_handle = terminology.next_handle
        ptr = self._build(terminology)
        self._ptr = ptr
        self._kb = lib.mvr_reasoner_get_kb(ptr)
        self._finalizer = weakref.finalize(self, _free_reasoner, ptr)

    @staticmethod
    def _build(t: Terminology) -> Any:
        concepts = t.concepts
        individuals = {i.handle: d for i, d in t.individuals.items()}
        failures: list[BaseException] = []

        def onerror(exc_type: type, exc: BaseException, tb: Any) -> None:
            failures.append(exc)

        def handles(hs: Sequence[int]) -> Any:
            v = lib.vector_alloc_MvrEntityPtr()
            if v == ffi.NULL or lib.vector_append_array_MvrEntityPtr(v, ffi.new("MvrEntityPtr[]", list(hs)),
                                                                     len(hs)) != 0:
                lib.vector_free_MvrEntityPtr(v)
                raise NativeMemoryError("the library could not allocate a handle vector")
            return v

        def adopted(d: Description) -> Any:
            n = to_native(d)
            _native.count_free("description")  # the knowledge base adopts it
            return n

        @ffi.callback("MvrVocabulary(void *)", onerror=onerror)
        def vocabulary(_ctx: Any) -> Any:
            return {"top": TOP, "bottom": BOTTOM}

        @ffi.callback("MvrEntityPtrVector *(void *)", onerror=onerror)
        def get_concepts(_ctx: Any) -> Any:
            return handles([TOP, BOTTOM] + list(concepts))

        @ffi.callback("MvrSemDesc *(void *, MvrEntityPtr, MvrSubsumers *)", onerror=onerror)
        def concept_description(_ctx: Any, h: int, subsumers: Any) -> Any:
            e = concepts.get(h)
            if e is None:
                return adopted(Description(atoms=[t.nothing]) if h == BOTTOM else Description())
            for s in e.told_subsumers:
                lib.mvr_subsumers_add_told(subsumers, s.handle)
            for q in e.equivalents:
                lib.mvr_subsumers_add_named_equivalence(subsumers, q.handle)
            if e.defined:
                lib.mvr_subsumers_mark_equivalence_with_expression(subsumers)
            return adopted(e.description)

        @ffi.callback("MvrEntityPtrVector *(void *)", onerror=onerror)
        def get_individuals(_ctx: Any) -> Any:
            return handles(list(individuals))

        @ffi.callback("MvrSemDesc *(void *, MvrEntityPtr)", onerror=onerror)
        def individual_description(_ctx: Any, h: int) -> Any:
            return adopted(individuals.get(h, Description()))

        provider = lib.mvr_axiom_provider_alloc(ffi.NULL, vocabulary, get_concepts, concept_description,
                                                get_individuals, individual_description, ffi.NULL)
        if provider == ffi.NULL:
            raise NativeMemoryError("the library could not allocate an axiom provider")
        try:
            ptr = lib.mvr_reasoner_alloc(provider)
        finally:
            lib.mvr_axiom_provider_free(provider)
        if ptr == ffi.NULL:
            raise NativeMemoryError("the library could not allocate a reasoner")
        _native.count_alloc("reasoner")
        if failures:
            _free_reasoner(ptr)
            raise failures[0]
        return ptr

    # ---- life cycle ----

    def close(self) -> None:
        """Frees the native reasoner; later calls raise ClosedError. Idempotent."""
        with self._lock:
            self._finalizer()

    @property
    def closed(self) -> bool:
        return not self._finalizer.alive

    def __enter__(self) -> "Reasoner":
        self._live()
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def _live(self) -> Any:
        if not self._finalizer.alive:
            raise ClosedError("the reasoner is closed")
        return self._ptr

    @contextmanager
    def _use(self) -> Iterator[Any]:
        with self._lock:
            yield self._live()

    # ---- checks and operands ----

    def _concept(self, c: Concept) -> int:
        if not isinstance(c, Concept):
            raise TypeError(f"expected a Concept, not {type(c).__name__}")
        if self.terminology._entities.get(c.handle) != c:
            raise InvalidHandleError(f"{c!r} (handle {c.handle}) is not a concept of this reasoner's terminology")
        return c.handle

    def _individual(self, i: Individual) -> int:
        if not isinstance(i, Individual):
            raise TypeError(f"expected an Individual, not {type(i).__name__}")
        if self._loaded.get(i.handle) != i:
            raise InvalidHandleError(f"{i!r} (handle {i.handle}) is not an individual loaded in this reasoner")
        return i.handle

    def _check_desc(self, d: Description) -> None:
        for e in d.entities():
            if self.terminology._entities.get(e.handle) != e:
                raise InvalidHandleError(f"{e!r} (handle {e.handle}) is not an entity of this reasoner's "
                                         "terminology")

    @contextmanager
    def _operand(self, x: Operand) -> Iterator[Any]:
        """A native normal form of x: borrowed for an individual or a concept,
        a temporary one for a description (freed on exit)."""
        ptr = self._live()
        if isinstance(x, Individual):
            n = lib.mvr_kb_normalized_individual(self._kb, self._individual(x))
            yield n
        elif isinstance(x, Concept):
            yield lib.mvr_kb_normalized_concept(self._kb, self._concept(x))
        else:
            d = as_description(x)
            self._check_desc(d)
            n = to_native(d)
            try:
                lib.mvr_kb_sem_desc_normalize(self._kb, n)
                yield n
            finally:
                _free_desc(n)
        del ptr

    # ---- standard services ----

    def classify(self) -> None:
        with self._use() as r:
            lib.mvr_reasoner_classify(r)

    @property
    def is_classified(self) -> bool:
        with self._use() as r:
            return bool(lib.mvr_reasoner_is_classified(r))

    def is_coherent(self) -> bool:
        """Whether no named concept is unsatisfiable."""
        with self._use() as r:
            return bool(lib.mvr_reasoner_is_coherent(r))

    def is_satisfiable(self, x: Operand) -> bool:
        with self._use() as r:
            if isinstance(x, Concept):
                return bool(lib.mvr_reasoner_concept_is_satisfiable(r, self._concept(x)))
            if isinstance(x, Individual):
                return bool(lib.mvr_reasoner_individual_is_consistent(r, self._individual(x)))
            with self._operand(x) as n:
                return bool(lib.mvr_reasoner_sem_desc_is_satisfiable(r, n))

    def subsumes(self, general: Operand, specific: Operand) -> bool:
        """Whether general subsumes specific (concepts, individuals' descriptions or descriptions)."""
        with self._use() as r:
            if isinstance(general, Concept) and isinstance(specific, Concept):
                return bool(lib.mvr_reasoner_concept_subsumes(r, self._concept(general), self._concept(specific)))
            with self._operand(general) as a, self._operand(specific) as b:
                return bool(lib.mvr_reasoner_sem_desc_subsumes(r, a, b))

    def normal_form(self, x: Operand) -> Description:
        with self._use():
            with self._operand(x) as n:
                return self._names.desc(n)

    def fold(self, d: DescriptionLike) -> Description:
        """d in terms of its concept names: names implied by others and parts
        the names entail are left out."""
        d = as_description(d)
        self._check_desc(d)
        with self._use():
            n = to_native(d)
            try:
                lib.mvr_kb_sem_desc_fold(self._kb, n)
                return self._names.desc(n)
            finally:
                _free_desc(n)

    def text(self, d: DescriptionLike | None) -> str:
        """The command-line tool's text for a result: folded, in Manchester syntax."""
        return "Thing" if d is None else repr(self.fold(d))

    # ---- taxonomy ----

    def _walk(self, fn: Any, c: Concept, *extra: Any) -> tuple[Concept, ...]:
        out: list[int] = []

        @ffi.callback("bool(void *, MvrEntityPtr)")
        def visit(_ctx: Any, h: int) -> bool:
            out.append(h)
            return True

        it = ffi.new("MvrEntityIterator *", {"context": ffi.NULL, "callback": visit})
        with self._use() as r:
            fn(r, self._concept(c), *extra, it)
        seen: dict[int, None] = dict.fromkeys(out)
        return tuple(self._names.get(Concept, h) for h in seen)

    def parents(self, c: Concept) -> tuple[Concept, ...]:
        """The representatives of the direct subsumers' nodes."""
        return self._walk(lib.mvr_reasoner_iterate_subsumers, c, False)

    def children(self, c: Concept) -> tuple[Concept, ...]:
        """The representatives of the direct subsumees' nodes (Nothing below the leaves)."""
        return self._walk(lib.mvr_reasoner_iterate_subsumed, c, False)

    def ancestors(self, c: Concept) -> tuple[Concept, ...]:
        """Every subsumer's representative up to Thing, each once."""
        return self._walk(lib.mvr_reasoner_iterate_subsumers, c, True)

    def descendants(self, c: Concept) -> tuple[Concept, ...]:
        return self._walk(lib.mvr_reasoner_iterate_subsumed, c, True)

    def equivalents(self, c: Concept) -> tuple[Concept, ...]:
        """The concepts of c's node, its representative first (c among them)."""
        return self._walk(lib.mvr_reasoner_iterate_equivalents, c)

    def instances(self, c: Concept) -> tuple[Individual, ...]:
        """The loaded individuals whose descriptions c subsumes."""
        with self._use() as r:
            h = self._concept(c)
            return tuple(i for ih, i in self._loaded.items() if lib.mvr_reasoner_individual_is_instance(r, ih, h))

    @property
    def individuals(self) -> tuple[Individual, ...]:
        return tuple(self._loaded.values())

    # ---- individuals loaded later ----

    def load(self, name: Hashable, description: DescriptionLike, type: int = 1) -> Individual:
        """Loads an individual under a fresh handle; name is any label for it."""
        if not 0 <= type <= 255:
            raise ValueError(f"an individual's type is a byte, not {type}")
        d = as_description(description)
        self._check_desc(d)
        with self._use():
            n = to_native(d)
            h = self._next_handle
            self._next_handle += 1
            i = Individual(h, name if isinstance(name, str) else repr(name))
            lib.mvr_kb_load_individual(self._kb, h, n, type)
            _native.count_free("description")  # the knowledge base adopts it
            if lib.mvr_kb_normalized_individual(self._kb, h) == ffi.NULL:
                raise NativeMemoryError("the library ran out of memory loading an individual")
            self._loaded[h] = i
            return i

    def unload(self, individual: Individual) -> None:
        with self._use():
            h = self._individual(individual)
            lib.mvr_kb_unload_individual(self._kb, h)
            del self._loaded[h]

    def set_type(self, individual: Individual, type: int) -> None:
        with self._use():
            lib.mvr_kb_tell_individual_type(self._kb, self._individual(individual), type)

    # ---- matchmaking ----

    def is_compatible(self, supply: Operand, demand: Operand) -> bool:
        with self._use() as r:
            with self._operand(supply) as a, self._operand(demand) as b:
                return bool(lib.mvr_reasoner_sem_desc_is_compatible(r, a, b))

    def abduce(self, supply: Operand, demand: Operand) -> Abduction:
        """What supply lacks to satisfy demand."""
        with self._use() as r:
            with self._operand(supply) as a, self._operand(demand) as b:
                res = lib.mvr_reasoner_sem_desc_abduce(r, a, b)
                return Abduction(self._names.take(res.hypothesis), res.penalty)

    def contract(self, supply: Operand, demand: Operand) -> Contraction:
        """What demand keeps and gives up against supply."""
        with self._use() as r:
            with self._operand(supply) as a, self._operand(demand) as b:
                res = lib.mvr_reasoner_sem_desc_contract(r, a, b)
                try:
                    return Contraction(self._names.desc(res.keep), self._names.desc(res.give_up), res.penalty)
                finally:
                    lib.mvr_sem_desc_free(res.keep)
                    lib.mvr_sem_desc_free(res.give_up)

    def bonus(self, supply: Operand, demand: Operand) -> Bonus:
        """What supply offers beyond demand."""
        with self._use() as r:
            with self._operand(supply) as a, self._operand(demand) as b:
                res = lib.mvr_reasoner_sem_desc_bonus(r, a, b)
                return Bonus(self._names.take(res.hypothesis), res.penalty)

    def max_penalty(self, d: Operand) -> float:
        """The abduction penalty of d against an empty supply."""
        with self._use() as r:
            with self._operand(d) as n:
                return float(lib.mvr_reasoner_sem_desc_max_penalty(r, n))

    def cover(self, request: Operand, offers: Iterable[Individual] | None = None) -> Covering:
        """The greedy covering of request by the loaded individuals of type 1,
        or by offers alone (the others are set aside for the call)."""
        with self._use() as r:
            keep_types: dict[int, int] = {}
            if offers is not None:
                chosen = {self._individual(o) for o in offers}
                types = _Types(self._kb)
                for h in self._loaded:
                    keep_types[h] = types.of(h)
                    lib.mvr_kb_tell_individual_type(self._kb, h, 1 if h in chosen else 2)
            try:
                with self._operand(request) as n:
                    res = lib.mvr_reasoner_sem_desc_covering(r, n)
                sel = res.selected
                try:
                    if sel == ffi.NULL:
                        raise NativeMemoryError("the library ran out of memory covering")
                    selected = []
                    for b in range(sel.bucket_count):
                        if (sel.flags[b // 16] >> (2 * (b % 16))) & 3 == 0:
                            selected.append((self._loaded[sel.keys[b]],
                                             self._names.desc(ffi.cast("MvrSemDesc *", sel.values[b]))))
                    return Covering(tuple(selected), self._names.desc(res.uncovered))
                finally:
                    lib.uhash_free_MvrEntityTable(sel)
                    lib.mvr_sem_desc_free(res.uncovered)
            finally:
                for h, t in keep_types.items():
                    lib.mvr_kb_tell_individual_type(self._kb, h, t)

    def rank(self, request: Operand, offers: Iterable[Individual] | None = None, k: int = 0, *,
             threads: int = 1, explain: bool = True, bonus: bool = True) -> list[RankedOffer]:
        """The best k offers (all for k = 0) for request, best first.

        offers are loaded individuals (every individual of type 1 when None);
        ties keep their order.  explain builds what is missing, kept and given
        up; bonus the bonus description."""
        if not isinstance(k, int) or k < 0 or k >= 2 ** 32:
            raise ValueError(f"k is a count from 0 (all) up, not {k!r}")
        opts = ffi.new("MvrRankOptions *", {"k": k, "threads": threads,
                                             "flags": (_native.constants["MVR_RANK_EXPLAIN"] if explain else 0)
                                             | (_native.constants["MVR_RANK_BONUS"] if bonus else 0)})
        with self._use() as r:
            if offers is None:
                hs, arr, mask = None, ffi.NULL, 1
            else:
                hs = [self._individual(o) for o in offers]
                arr, mask = ffi.new("MvrEntityPtr[]", hs), 0
            count = 0 if hs is None else len(hs)
            if isinstance(request, Individual):
                ranking = lib.mvr_reasoner_individual_rank(r, self._individual(request), arr, count, mask, opts)
            else:
                with self._operand(request) as n:
                    ranking = lib.mvr_reasoner_rank(r, n, arr, count, mask, opts)
            if ranking == ffi.NULL:
                raise NativeMemoryError("the library ran out of memory ranking")
            _native.count_alloc("ranking")
            try:
                return [self._ranked(ranking.offers[i]) for i in range(ranking.count)]
            finally:
                _free_ranking(ranking)

    def _ranked(self, o: Any) -> RankedOffer:
        def d(p: Any) -> Description | None:
            return None if p == ffi.NULL else self._names.desc(p)
        return RankedOffer(self._loaded.get(o.offer) or Individual(o.offer, f"#{o.offer}"), Status(o.status),
                           o.missing_penalty, o.give_up_penalty, o.bonus_penalty,
                           d(o.missing), d(o.keep), d(o.give_up), d(o.bonus))


class _Types:
    """The types of loaded individuals, read once from the knowledge base."""

    def __init__(self, kb: Any) -> None:
        self.types: dict[int, int] = {}

        @ffi.callback("bool(void *, MvrEntityPtr, uint8_t)")
        def visit(_ctx: Any, h: int, t: int) -> bool:
            self.types[h] = t
            return True

        it = ffi.new("MvrIndividualIterator *", {"context": ffi.NULL, "callback": visit})
        lib.mvr_kb_iterate_individual_ptrs(kb, it)

    def of(self, h: int) -> int:
        return self.types.get(h, 1)
