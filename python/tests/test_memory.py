import gc
import os

import marvolt as mv


def _rss_kib() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4


def _churn(shop, n: int) -> None:
    for i in range(n):
        # Half closed by their context, half left to the finalizer.
        if i % 2:
            with mv.Reasoner(shop.t) as r:
                r.rank(shop.request, shop.offers)
                r.cover(shop.request)
        else:
            r = mv.Reasoner(shop.t)
            extra = r.load("x", shop.flat & shop.rooms.min(i % 7))
            r.rank(extra, shop.offers, 2)
            r.contract(shop.offers[0], shop.request)
            del r


def test_objects_are_released_once_and_memory_does_not_grow(shop):
    _churn(shop, 200)
    gc.collect()
    assert mv.live_objects() == {}
    before = _rss_kib()
    _churn(shop, 1500)
    gc.collect()
    assert mv.live_objects() == {}
    if os.environ.get("MARVOLT_SANITIZED"):
        return  # AddressSanitizer keeps freed memory in quarantine: resident size says nothing there
    grown = _rss_kib() - before
    assert grown < 4096, f"resident memory grew by {grown} KiB over 1500 reasoners"


def test_finalizer_and_close_free_the_reasoner_once(shop):
    r = mv.Reasoner(shop.t)
    assert mv.live_objects() == {"reasoner": 1}
    r.close()
    del r
    gc.collect()
    assert mv.live_objects() == {}
    mv.Reasoner(shop.t)  # dropped at once
    gc.collect()
    assert mv.live_objects() == {}
