"""Matchmaking spread over a Dask cluster.

The terminology is scattered once to every worker; each worker process builds
one reasoner for it and keeps it for every task that follows.  Offers come as
a Dask bag, or as a sequence of partitions (lists, delayed objects or
futures), whose items are any of

- ``(key, Description)`` pairs, the key being what the results name;
- bare descriptions, named by ``(partition, position)``;
- JSON lines in the interchange file's individual form (named by their IRI,
  else their name), over the terminology's handles.

``rank`` ranks each partition on its worker with the library's ranking call
and merges the partitions' best k in a tree reduction; the result is the one
a single process gives for all offers in partition order.  ``cover`` runs the
greedy covering round by round: every partition proposes its best candidate
against the current rest, and the driver takes the best proposal (the
smallest maximum penalty of what would still be missing; on a tie, the
proposal of the lowest partition, and within a partition the earliest offer)
and sends the new rest.  Dask itself schedules, moves data and runs tasks
again that a lost worker held.

On a cluster of machines: start ``dask-scheduler`` on one machine and
``dask-worker tcp://SCHEDULER:8786`` on each other, then pass
``distributed.Client("tcp://SCHEDULER:8786")`` to these functions.
"""

from __future__ import annotations

import functools
import json
import threading
from dataclasses import dataclass, replace
from typing import Any, Hashable, Iterable, Sequence

import dask
import dask.bag as db

from ._native import lib
from .description import Description, DescriptionLike, as_description
from .interchange import description_reader
from .reasoner import Reasoner, RankedOffer, to_native, _free_desc
from .terminology import BOTTOM, Terminology

# ---- the worker's side ----


class _WorkerKb:
    """One reasoner per terminology and worker process, used by one task at a time."""

    def __init__(self, kb: Terminology) -> None:
        self.reasoner = Reasoner(kb)
        self.read = description_reader(kb)
        self.lock = threading.Lock()


# The reasoners of the terminologies used last, newest last; the oldest is
# closed when a new one would make more than KEEP.
KEEP = 4
_kbs: dict[str, _WorkerKb] = {}
_kbs_lock = threading.Lock()
_built = 0


def _worker_kb(kb: Terminology) -> _WorkerKb:
    global _built
    with _kbs_lock:
        w = _kbs.pop(kb.key, None)
        if w is None:
            w = _WorkerKb(kb)
            _built += 1
            while len(_kbs) >= KEEP:
                old = _kbs.pop(next(iter(_kbs)))
                with old.lock:
                    old.reasoner.close()
        _kbs[kb.key] = w
        return w


def reasoners_built() -> int:
    """How many reasoners this process has built for distributed tasks."""
    return _built


def _offer(w: _WorkerKb, item: Any, part: int, pos: int) -> tuple[Hashable, Description]:
    if isinstance(item, str):
        doc = json.loads(item)
        return doc.get("iri") or doc["name"], w.read(doc.get("description", {}))
    if isinstance(item, tuple) and len(item) == 2:
        return item[0], as_description(item[1])
    return (part, pos), as_description(item)


@dataclass(frozen=True)
class _Ranked:
    key: tuple
    offer: RankedOffer


def _rank_partition(kb: Terminology, part: int, items: Iterable[Any], request: Description, k: int,
                    explain: bool, bonus: bool) -> list[_Ranked]:
    w = _worker_kb(kb)
    with w.lock:
        r = w.reasoner
        loaded, keys = [], []
        try:
            for pos, item in enumerate(items):
                key, d = _offer(w, item, part, pos)
                loaded.append(r.load("offer", d))
                keys.append(key)
            ranking = r.rank(request, loaded, k, explain=explain, bonus=bonus)
        finally:
            for i in loaded:
                r.unload(i)
        where = {i.handle: pos for pos, i in enumerate(loaded)}
        out = []
        for o in ranking:
            pos = where[o.offer.handle]
            out.append(_Ranked((o.order_key(), part, pos), replace(o, offer=keys[pos])))
        return out


def _best(entries: Iterable[_Ranked], k: int) -> list[_Ranked]:
    ordered = sorted(entries, key=lambda e: e.key)
    return ordered[:k] if k else ordered


def _merge(lists: Iterable[list[_Ranked]], k: int) -> list[_Ranked]:
    return _best((e for lst in lists for e in lst), k)


# ---- the driver's side ----


def _partitions(offers: Any) -> list[Any]:
    if isinstance(offers, db.Bag):
        return list(offers.to_delayed())
    return [p if dask.is_dask_collection(p) or hasattr(p, "key") else dask.delayed(p) for p in offers]


def _scatter(client: Any, kb: Terminology) -> Any:
    return client.scatter(kb, broadcast=True, hash=False)


def rank(client: Any, kb: Terminology, offers: Any, request: DescriptionLike, k: int = 10, *,
         split_every: int = 8, explain: bool = True, bonus: bool = True) -> list[RankedOffer]:
    """The best k offers (all for k = 0) for request, best first; each offer
    names its key."""
    return ranked(client, rank_partitions(client, kb, offers, request, k, explain=explain, bonus=bonus), k,
                  split_every=split_every)


def rank_partitions(client: Any, kb: Terminology, offers: Any, request: DescriptionLike, k: int = 10, *,
                    explain: bool = True, bonus: bool = True) -> list[Any]:
    """Each partition ranked on its worker: a future per partition (its best k)."""
    req = as_description(request)
    kb_future = _scatter(client, kb)
    tasks = [dask.delayed(_rank_partition, pure=False)(kb_future, i, p, req, k, explain, bonus)
             for i, p in enumerate(_partitions(offers))]
    return client.compute(tasks)


def ranked(client: Any, partition_futures: Sequence[Any], k: int, *, split_every: int = 8) -> list[RankedOffer]:
    """The partitions' best k merged in a tree reduction."""
    if not partition_futures:
        return []
    bag = db.from_delayed(list(partition_futures))
    merged = bag.reduction(functools.partial(_best, k=k), functools.partial(_merge, k=k), split_every=split_every)
    return [e.offer for e in client.compute(merged).result()]


# ---- covering ----


@dataclass(frozen=True)
class DistributedCovering:
    """The chosen offers (key and normal form) in the order they were chosen,
    and the part of the request none of them provides."""

    selected: tuple[tuple[Hashable, Description], ...]
    uncovered: Description


def contributes(candidate: Description, rest: Description) -> bool:
    """Whether candidate provides some constituent of rest the way abduction
    then leaves it out (covering's filter)."""
    if set(candidate.atoms) & set(rest.atoms) or set(candidate.negated) & set(rest.negated):
        return True
    if any(candidate.at_least_of(r) >= n for r, n in rest.at_least):
        return True
    if any((m := candidate.at_most_of(r)) is not None and m <= n for r, n in rest.at_most):
        return True
    for r, f in rest.only:
        if candidate.at_most_of(r) == 0:
            return True
        mine = candidate.filler_of(r)
        if mine is not None and contributes(mine, f):
            return True
    return False


def _cover_prepare(kb: Terminology, part: int, items: Iterable[Any], request: Description) -> list[tuple]:
    """The partition's offers compatible with the request, with their normal forms."""
    w = _worker_kb(kb)
    out = []
    with w.lock:
        r = w.reasoner
        req = to_native(request)
        try:
            for pos, item in enumerate(items):
                key, d = _offer(w, item, part, pos)
                i = r.load("offer", d)
                try:
                    n = lib.mvr_kb_normalized_individual(r._kb, i.handle)
                    if lib.mvr_sem_desc_is_compatible(n, req, BOTTOM):
                        out.append(((part, pos), key, r._names.desc(n)))
                finally:
                    r.unload(i)
        finally:
            _free_desc(req)
    return out


def _propose(kb: Terminology, candidates: list[tuple], rest: Description, rest_penalty: float,
             chosen: tuple[Description, ...], taken: frozenset) -> tuple | None:
    """The partition's best candidate against rest: (score, order, key,
    normal form, new rest), or None when none lowers the rest's penalty."""
    w = _worker_kb(kb)
    best = None
    with w.lock:
        natives = []
        try:
            rest_n = to_native(rest)
            natives.append(rest_n)
            chosen_n = [to_native(q) for q in chosen]
            natives += chosen_n
            for order, key, d in candidates:
                if order in taken or not contributes(d, rest):
                    continue
                c = to_native(d)
                try:
                    if not all(lib.mvr_sem_desc_is_compatible(q, c, BOTTOM) for q in chosen_n):
                        continue
                    res = lib.mvr_sem_desc_abduce(c, rest_n)
                    try:
                        score = lib.mvr_sem_desc_abduction_max_penalty(res.hypothesis)
                        if score < rest_penalty and (best is None or score < best[0]):
                            best = (score, order, key, d, w.reasoner._names.desc(res.hypothesis))
                    finally:
                        lib.mvr_sem_desc_free(res.hypothesis)
                finally:
                    _free_desc(c)
        finally:
            for n in natives:
                _free_desc(n)
    return best


def cover(client: Any, kb: Terminology, offers: Any, request: DescriptionLike) -> DistributedCovering:
    """The greedy covering of request by the offers, round by round."""
    with Reasoner(kb) as r:
        req = r.normal_form(as_description(request))
        rest_penalty = _max_penalty(req)
    kb_future = _scatter(client, kb)
    prepared = client.compute([dask.delayed(_cover_prepare, pure=False)(kb_future, i, p, req)
                               for i, p in enumerate(_partitions(offers))])
    rest, chosen, selected, taken = req, (), [], frozenset()
    while True:
        proposals = client.gather([client.submit(_propose, kb_future, c, rest, rest_penalty, chosen, taken,
                                                 pure=False) for c in prepared])
        proposals = [p for p in proposals if p is not None]
        if not proposals:
            break
        score, order, key, d, new_rest = min(proposals, key=lambda p: (p[0], p[1]))
        selected.append((key, d))
        chosen += (d,)
        taken |= {order}
        rest, rest_penalty = new_rest, score
    return DistributedCovering(tuple(selected), rest)


def _max_penalty(d: Description) -> float:
    n = to_native(d)
    try:
        return float(lib.mvr_sem_desc_abduction_max_penalty(n))
    finally:
        _free_desc(n)
