"""Marvolt from Python: terminologies, reasoning and semantic matchmaking.

>>> import marvolt
>>> t = marvolt.Terminology()
>>> flat, house = t.concept("Flat"), t.concept("House")
>>> rooms = t.role("hasRoom")
>>> offer = t.individual("offer", flat & rooms.min(3))
>>> with marvolt.Reasoner(t) as r:
...     print(r.rank(flat & rooms.min(2), [offer])[0].status)
compatible
"""

from .description import THING, Concept, Description, Entity, Individual, Role, manchester
from .errors import ClosedError, InvalidHandleError, MarvoltError, NativeMemoryError
from .reasoner import Abduction, Bonus, Contraction, Covering, RankedOffer, Reasoner, Status
from .terminology import ConceptEntry, Terminology
from .interchange import load, loads, SCHEMA_VERSION

__all__ = ["THING", "Concept", "Description", "Entity", "Individual", "Role", "manchester", "ClosedError",
           "InvalidHandleError", "MarvoltError", "NativeMemoryError", "Abduction", "Bonus", "Contraction",
           "Covering", "RankedOffer", "Reasoner", "Status", "ConceptEntry", "Terminology", "load", "loads",
           "SCHEMA_VERSION", "live_objects"]

from ._native import live_objects
