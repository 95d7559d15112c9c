import os
import random
import signal
import time

import dask.bag as db
import pytest
from distributed import Client, LocalCluster

import marvolt as mv
import marvolt.dask as mvd
from marvolt.interchange import offer_line


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=40) as cluster, Client(cluster) as c:
        yield c


def _offers(shop, n: int, seed: int = 7) -> list[tuple[str, mv.Description]]:
    """Random offers over the shop's vocabulary, some incompatible, some inconsistent."""
    rng = random.Random(seed)
    kinds = [shop.flat, shop.house, shop.cottage, shop.home]
    out = []
    for i in range(n):
        d = rng.choice(kinds) & shop.rooms.min(rng.randint(1, 5))
        if rng.random() < 0.5:
            d = d & shop.rooms.max(rng.randint(2, 6))
        if rng.random() < 0.4:
            d = d & (shop.furnished if rng.random() < 0.7 else ~shop.furnished)
        if rng.random() < 0.3:
            d = d & shop.garden
        if rng.random() < 0.4:
            d = d & shop.allows.only(rng.choice([shop.dog, shop.cat, shop.pet]))
        out.append((f"offer{i}", d))
    return out


def _one_process(shop, offers, request, k):
    with mv.Reasoner(shop.t) as r:
        loaded = [r.load(key, d) for key, d in offers]
        key = {i.handle: name for i, (name, _) in zip(loaded, offers)}
        from dataclasses import replace
        return [replace(o, offer=key[o.offer.handle]) for o in r.rank(request, loaded, k)]


def _same(a, b):
    assert [o.offer for o in a] == [o.offer for o in b]
    assert all(x.same_as(y) for x, y in zip(a, b))


def test_rank_equals_one_process(client, shop):
    offers = _offers(shop, 1200)
    parts = [offers[i:i + 150] for i in range(0, len(offers), 150)]
    before = client.run(mvd.reasoners_built)
    for k in (1, 25, 0):
        _same(mvd.rank(client, shop.t, parts, shop.request, k), _one_process(shop, offers, shop.request, k))
    # Each worker built one reasoner for the terminology, and kept it.
    after = client.run(mvd.reasoners_built)
    assert all(after[w] - before.get(w, 0) <= 1 for w in after) and sum(after.values()) > sum(before.values())
    # The same offers as a bag, and as JSON lines of the interchange form.
    expected = _one_process(shop, offers, shop.request, 10)
    bag = db.from_sequence(offers, npartitions=5)
    _same(mvd.rank(client, shop.t, bag, shop.request, 10, split_every=2), expected)
    lines = [[offer_line(key, d) for key, d in p] for p in parts]
    _same(mvd.rank(client, shop.t, lines, shop.request, 10), expected)


def _cover_case():
    """A request of six names and a number, and offers of which exactly one is
    best in each round of the covering (no ties), spread over partitions."""
    t = mv.Terminology()
    c = [t.concept(f"C{i}") for i in range(8)]
    rooms = t.role("rooms")
    request = c[0] & c[1] & c[2] & c[3] & c[4] & c[5] & rooms.min(3)
    noise = [(f"n{i}", c[i % 4] & c[6]) for i in range(40)]
    clash = [(f"x{i}", ~c[i % 6] & c[0] & c[1] & c[2] & c[3]) for i in range(10)]
    key = [("a", c[0] & c[1] & c[2] & c[3]), ("b", c[4] & rooms.min(4)), ("c", c[5] & c[7])]
    offers = noise[:15] + [key[2]] + clash + noise[15:30] + [key[0]] + noise[30:] + [key[1]]
    return t, request, offers


def test_cover_equals_one_process(client):
    t, request, offers = _cover_case()
    parts = [offers[i:i + 9] for i in range(0, len(offers), 9)]
    got = mvd.cover(client, t, parts, request)
    with mv.Reasoner(t) as r:
        loaded = [r.load(name, d) for name, d in offers]
        expected = r.cover(request, loaded)
    assert [key for key, _ in got.selected] == ["a", "b", "c"]
    assert {i.name: d for i, d in expected.selected} == dict(got.selected)
    assert got.uncovered == expected.uncovered


def test_contributes_follows_covering(shop):
    s = shop
    rest = s.flat & ~s.cat & s.rooms.min(3) & s.rooms.max(4) & s.allows.only(s.dog)
    for candidate, provides in [(s.flat.description(), True), (~s.cat, True), (s.rooms.min(3), True),
                                (s.rooms.min(2), False), (s.rooms.max(5), False), (s.rooms.max(4), True),
                                (s.allows.none(), True), (s.allows.only(s.dog & s.pet), True),
                                (s.allows.only(s.cat), False), (s.house.description(), False)]:
        assert mvd.contributes(candidate, rest) == provides, candidate


def test_a_worker_lost_while_ranking_changes_nothing(client, shop):
    offers = _offers(shop, 6000, seed=3)
    parts = [offers[i:i + 100] for i in range(0, len(offers), 100)]
    expected = _one_process(shop, offers, shop.request, 20)
    pids = client.run(os.getpid)
    futures = mvd.rank_partitions(client, shop.t, parts, shop.request, 20)
    deadline = time.monotonic() + 30
    while not any(client.processing().values()) and time.monotonic() < deadline:
        time.sleep(0.01)
    busy = [w for w, tasks in client.processing().items() if tasks]
    assert busy, "no task ran"
    os.kill(pids[busy[0]], signal.SIGKILL)
    _same(mvd.ranked(client, futures, 20), expected)
    assert pids[busy[0]] not in client.run(os.getpid).values()
