import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

import marvolt as mv  # noqa: E402


class Shop:
    """A small rental terminology: kinds of homes, a defined family home,
    pets, and four offers."""

    def __init__(self) -> None:
        t = self.t = mv.Terminology()
        self.home = t.concept("Home")
        self.flat = t.concept("Flat", parents=[self.home])
        self.house = t.concept("House", parents=[self.home])
        self.cottage = t.concept("Cottage", parents=[self.house])
        self.garden = t.concept("WithGarden")
        self.furnished = t.concept("Furnished")
        self.pet, self.dog, self.cat = t.concept("Pet"), t.concept("Dog"), t.concept("Cat")
        t.tell(self.dog, parents=[self.pet])
        t.tell(self.cat, parents=[self.pet])
        self.rooms = t.role("hasRoom")
        self.allows = t.role("allowsPet")
        self.family = t.define("FamilyHome", self.home & self.rooms.min(3))
        self.cottage_home = t.concept("Hut")
        t.equivalent(self.cottage, self.cottage_home)
        self.offers = [
            t.individual("bigHouse", self.house & self.garden & self.rooms.exactly(5) & self.allows.only(self.dog)),
            t.individual("smallFlat", self.flat & self.furnished & self.rooms.exactly(2)),
            t.individual("cottage", self.cottage & ~self.furnished & self.rooms.min(3)),
            t.individual("noPets", self.flat & self.rooms.min(4) & self.allows.none()),
        ]
        self.request = self.home & self.furnished & self.rooms.min(3) & self.allows.only(self.dog)


@pytest.fixture
def shop() -> Shop:
    return Shop()


@pytest.fixture
def reasoner(shop):
    with mv.Reasoner(shop.t) as r:
        yield r

# Dask's worker processes import the package from the same place.
import os  # noqa: E402

os.environ["PYTHONPATH"] = os.pathsep.join(
    [str(Path(__file__).resolve().parent.parent)] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p])
