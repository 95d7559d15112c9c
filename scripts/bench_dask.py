"""Distributed ranking throughput: generated offers ranked on 1, 2, 4 and 8
local Dask workers against a generated terminology of 1,000 concepts.

Offers are generated inside the ranking tasks, on the workers: each
partition is a small object that makes its offers from a seed as it is read,
so no offer crosses the network and 10^7 of them never exist at once.  Prints per run
the offers per second, the speed-up over one worker and per worker, and the
time from submission until the first partition's top-k arrives.

    /usr/bin/python3 scripts/bench_dask.py --offers 1000000 10000000 --workers 1 2 4 8
"""

from __future__ import annotations

import argparse
import os
import random
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "python"))

from distributed import Client, LocalCluster, as_completed  # noqa: E402

import marvolt as mv  # noqa: E402
import marvolt.dask as mvd  # noqa: E402

ROLES = 10


def terminology(n: int = 1000, seed: int = 1) -> mv.Terminology:
    """A told hierarchy with multiple parents, every tenth concept defined by a
    parent and a number restriction, and universal restrictions."""
    rng = random.Random(seed)
    t = mv.Terminology()
    roles = [t.role(f"r{i}") for i in range(ROLES)]
    concepts: list[mv.Concept] = []
    for i in range(n):
        if i and i % 10 == 0:
            c = t.define(f"D{i}", rng.choice(concepts) & rng.choice(roles).min(rng.randint(1, 4)))
        else:
            parents = rng.sample(concepts, min(len(concepts), rng.randint(0, 2)))
            extra = rng.choice(roles).only(rng.choice(concepts)) if concepts and rng.random() < 0.2 else mv.THING
            c = t.concept(f"C{i}", parents=parents, description=extra)
        concepts.append(c)
    return t


class Generated:
    """One partition of offers, made from its seed when it is read: three
    concepts, an at-least and an at-most restriction each."""

    def __init__(self, concepts: int, seed: int, count: int) -> None:
        self.concepts, self.seed, self.count = concepts, seed, count

    def __iter__(self):
        # The entities of terminology(): roles take handles 3.., the concepts follow.
        roles = [mv.Role(3 + i, f"r{i}") for i in range(ROLES)]
        concepts = [mv.Concept(3 + ROLES + i, f"D{i}" if i and i % 10 == 0 else f"C{i}")
                    for i in range(self.concepts)]
        rng = random.Random(self.seed)
        for i in range(self.count):
            d = mv.Description(rng.sample(concepts, 3), (), [(rng.choice(roles), rng.randint(1, 6))],
                               [(rng.choice(roles), rng.randint(2, 9))])
            yield self.seed * self.count + i, d


def run(kb: mv.Terminology, request: mv.Description, offers: int, workers: int, part: int, k: int) -> dict:
    nparts = max(1, offers // part)
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=40) as cluster, Client(cluster) as client:
        # Warm-up: every worker imports the package and builds its reasoner.
        client.run(lambda: __import__("marvolt.dask"))
        warm = [[(0, request)]] * (workers * 2)
        mvd.rank(client, kb, warm, request, 1)
        parts = [Generated(len(kb.concepts), seed, offers // nparts) for seed in range(nparts)]
        start = time.perf_counter()
        futures = mvd.rank_partitions(client, kb, parts, request, k, explain=False, bonus=False)
        first = None
        for _ in as_completed(futures):
            first = time.perf_counter() - start
            break
        best = mvd.ranked(client, futures, k)
        total = time.perf_counter() - start
        assert len(best) == k
    return {"offers": nparts * (offers // nparts), "workers": workers, "seconds": total, "first": first}


def main() -> None:
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--offers", type=int, nargs="+", default=[10 ** 6, 10 ** 7])
    p.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4, 8])
    p.add_argument("--partition", type=int, default=5000, help="offers per partition")
    p.add_argument("--k", type=int, default=10)
    a = p.parse_args()
    kb = terminology()
    concepts = [e.concept for e in kb.concepts.values()]
    probe = next(iter(Generated(len(concepts), 0, 1)))[1]
    assert all(kb.entity(e.handle) == e for e in probe.entities()), "Generated and terminology() disagree"
    roles = list(kb.roles())
    request = concepts[5] & concepts[77] & roles[0].min(2) & roles[1].max(5) & roles[2].only(concepts[9])
    print(f"cores {os.cpu_count()}, load average {' '.join(f'{x:.1f}' for x in os.getloadavg())}, "
          f"terminology {len(kb.concepts)} concepts, {a.partition} offers per partition, k = {a.k}")
    print(f"{'offers':>10} {'workers':>7} {'seconds':>8} {'offers/s':>10} {'speed-up':>8} {'per worker':>10} "
          f"{'first (s)':>9}")
    for n in a.offers:
        base = None
        for w in a.workers:
            r = run(kb, request, n, w, a.partition, a.k)
            rate = r["offers"] / r["seconds"]
            base = base or rate / w
            speedup = rate / base
            print(f"{r['offers']:>10} {w:>7} {r['seconds']:>8.1f} {rate:>10.0f} {speedup:>8.2f} "
                  f"{speedup / w:>10.2f} {r['first']:>9.2f}", flush=True)
    print(f"load average after: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
