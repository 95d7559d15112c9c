import math

import pytest

import marvolt as mv
from marvolt import reasoner as reasoner_module


def test_taxonomy(shop, reasoner):
    s, r = shop, reasoner
    r.classify()
    assert r.is_classified and r.is_coherent()
    assert set(r.children(s.home)) == {s.flat, s.house, s.family}
    assert r.parents(s.cottage) == (s.house,)
    assert set(r.equivalents(s.cottage_home)) == {s.cottage, s.cottage_home}
    assert set(r.ancestors(s.cottage)) == {s.house, s.home, s.t.thing}
    assert r.children(s.cottage) == (s.t.nothing,)


def test_subsumption_satisfiability_and_instances(shop, reasoner):
    s, r = shop, reasoner
    assert r.subsumes(s.home, s.cottage) and not r.subsumes(s.cottage, s.home)
    # A defined concept subsumes every description that meets its definition.
    assert r.subsumes(s.family, s.flat & s.rooms.min(4)) and not r.subsumes(s.family, s.flat & s.rooms.min(2))
    assert not r.is_satisfiable(s.flat & ~s.home) and r.is_satisfiable(s.flat)
    assert not r.is_satisfiable(s.rooms.min(3) & s.rooms.max(2))
    big, small, cottage, no_pets = s.offers
    assert set(r.instances(s.family)) == {big, cottage, no_pets}
    assert r.instances(s.house) == (big, cottage)


def test_rank_agrees_with_the_services(shop, reasoner):
    s, r = shop, reasoner
    ranking = r.rank(s.request, s.offers)
    assert [o.offer.name for o in ranking] == ["bigHouse", "noPets", "smallFlat", "cottage"]
    for o in ranking:
        if o.status == mv.Status.COMPATIBLE:
            a = r.abduce(o.offer, s.request)
            assert (o.missing, o.missing_penalty, o.give_up) == (a.hypothesis, a.penalty, mv.THING)
        else:
            c = r.contract(o.offer, s.request)
            assert (o.keep, o.give_up, o.give_up_penalty) == (c.keep, c.give_up, c.penalty)
            assert o.missing_penalty == r.abduce(o.offer, c.keep).penalty
        b = r.bonus(o.offer, s.request)
        assert (o.bonus, o.bonus_penalty) == (b.extra, b.penalty)
    keys = [o.order_key() for o in ranking]
    assert keys == sorted(keys)
    # The best k are the first k, descriptions only on request.
    top = r.rank(s.request, s.offers, 2, explain=False, bonus=False)
    assert [o.offer for o in top] == [o.offer for o in ranking[:2]]
    assert all(o.missing is None and o.bonus is None for o in top)
    assert [o.bonus_penalty for o in top] == [o.bonus_penalty for o in ranking[:2]]


def test_rank_inconsistent_offers_and_requests(shop, reasoner):
    s, r = shop, reasoner
    broken = r.load("broken", s.flat & ~s.home)
    ranking = r.rank(s.request, [broken] + s.offers)
    assert ranking[-1].offer == broken and ranking[-1].status == mv.Status.INCONSISTENT_OFFER
    assert math.isnan(ranking[-1].missing_penalty) and ranking[-1].missing is None
    impossible = r.rank(s.rooms.min(2) & s.rooms.max(1), s.offers)
    assert {o.status for o in impossible} == {mv.Status.INCONSISTENT_REQUEST}
    assert [o.offer for o in impossible] == s.offers  # ties keep the order given


def test_individuals_loaded_later_rank_and_unload(shop, reasoner):
    s, r = shop, reasoner
    extra = r.load("extra", s.house & s.furnished & s.rooms.min(3) & s.allows.only(s.dog))
    assert r.rank(s.request, s.offers + [extra], 1)[0].offer == extra
    r.unload(extra)
    with pytest.raises(mv.InvalidHandleError, match="not an individual loaded"):
        r.rank(s.request, [extra])


def test_cover(shop, reasoner):
    s, r = shop, reasoner
    c = r.cover(s.request)
    names = {i.name for i, _ in c.selected}
    assert names and names <= {"bigHouse", "smallFlat", "noPets"}
    for i, d in c.selected:
        assert d == r.normal_form(i)
    # Only the offers given take part.
    alone = r.cover(s.request, [s.offers[0]])
    assert [i.name for i, _ in alone.selected] == ["bigHouse"]
    assert r.cover(s.request).selected == c.selected  # the types were restored


def test_errors_name_what_is_wrong(shop):
    r = mv.Reasoner(shop.t)
    stranger = mv.Terminology().concept("Stranger")
    with pytest.raises(mv.InvalidHandleError, match="Stranger .*not a concept of this reasoner"):
        r.parents(stranger)
    with pytest.raises(mv.InvalidHandleError, match="not an entity"):
        r.is_satisfiable(shop.flat & stranger)
    with pytest.raises(ValueError, match="k is a count"):
        r.rank(shop.request, shop.offers, -1)
    r.close()
    r.close()  # a second close does nothing
    assert r.closed
    for call in (r.classify, lambda: r.rank(shop.request, shop.offers), lambda: r.parents(shop.flat)):
        with pytest.raises(mv.ClosedError, match="the reasoner is closed"):
            call()


class _NoMemory:
    """The library as it behaves when memory is exhausted for one function."""

    def __init__(self, lib, name):
        self._lib, self._name = lib, name

    def __getattr__(self, name):
        if name == self._name:
            return lambda *args: reasoner_module.ffi.NULL
        return getattr(self._lib, name)


@pytest.mark.parametrize("function, call", [
    ("mvr_reasoner_alloc", lambda s: mv.Reasoner(s.t)),
    ("mvr_sem_desc_alloc", lambda s: mv.Reasoner(s.t).is_satisfiable(s.flat & s.home)),
    ("mvr_reasoner_rank", lambda s: mv.Reasoner(s.t).rank(s.request, s.offers)),
])
def test_exhausted_memory_is_an_exception(shop, monkeypatch, function, call):
    monkeypatch.setattr(reasoner_module, "lib", _NoMemory(reasoner_module.lib, function))
    with pytest.raises(mv.NativeMemoryError, match="could not allocate|ran out of memory"):
        call(shop)
    monkeypatch.undo()
    assert "ranking" not in mv.live_objects()


def test_provider_failure_raises_and_frees(shop, monkeypatch):
    def broken(*_):
        raise RuntimeError("provider broke")
    before = mv.live_objects()
    monkeypatch.setattr(reasoner_module, "to_native", broken)
    with pytest.raises(RuntimeError, match="provider broke"):
        mv.Reasoner(shop.t)
    assert mv.live_objects() == before
