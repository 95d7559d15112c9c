"""The example marketplace ranked from Python, on the interchange file that
`bin/marvolt export examples/marketplace.owl -o KB.json` writes:

    /usr/bin/python3 examples/marketplace.py KB.json [REQUEST [OFFERS [K]]]

prints the best K offers as `bin/marvolt match` prints them."""

import sys
from decimal import ROUND_HALF_EVEN, Decimal
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "python"))

import marvolt  # noqa: E402


def penalty(p: float) -> str:
    d = Decimal(repr(p)).quantize(Decimal("0.001"), rounding=ROUND_HALF_EVEN).normalize()
    return "0" if d == 0 else format(d, "f")


def main(path: str, request: str = "familyRequest", offers: str = "Accommodation", k: str = "5") -> None:
    kb = marvolt.load(path)
    wanted = kb.individual_named(request)
    with marvolt.Reasoner(kb) as r:
        candidates = sorted((i for i in r.instances(kb.concept_named(offers)) if i != wanted), key=lambda i: i.name)
        ranking = r.rank(wanted, candidates, int(k))

        def said(d: marvolt.Description | None) -> str:
            return "no constraint" if not d else r.text(d)

        print(f"Request {wanted.name}  \"{wanted.label}\"" if wanted.label else f"Request {wanted.name}")
        print("  " + r.text(r.normal_form(wanted)))
        print(f"\nBest {len(ranking)} of {len(candidates)} offers of {offers}, ranked in Python:")
        for n, o in enumerate(ranking, 1):
            print(f"\n{n:2d}. {o.offer.name}" + (f"  \"{o.offer.label}\"" if o.offer.label else ""))
            print(f"    {o.status}")
            if o.status >= marvolt.Status.INCONSISTENT_OFFER:
                continue
            if o.status == marvolt.Status.INCOMPATIBLE:
                print(f"    give up:  {said(o.give_up)}  (penalty {penalty(o.give_up_penalty)})")
            print(f"    missing:  {said(o.missing)}  (penalty {penalty(o.missing_penalty)})")
            print(f"    bonus:    {said(o.bonus)}  (penalty {penalty(o.bonus_penalty)})")


if __name__ == "__main__":
    main(*sys.argv[1:])
