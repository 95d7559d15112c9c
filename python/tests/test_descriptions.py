import pickle

import pytest

import marvolt as mv


def test_additions_keep_the_stronger_part_and_merge_fillers(shop):
    s = shop
    d = s.rooms.min(2) & s.rooms.min(4) & s.rooms.min(3) & s.rooms.max(6) & s.rooms.max(5) & s.flat & s.flat
    assert d.at_least == ((s.rooms, 4),) and d.at_most == ((s.rooms, 5),) and d.atoms == (s.flat,)
    merged = s.allows.only(s.dog) & s.allows.only(~s.cat)
    assert merged.filler_of(s.allows) == s.dog & ~s.cat
    # Restrictions that restrict nothing are no parts at all.
    assert s.rooms.min(0) == mv.THING and s.allows.only(mv.THING) == mv.THING and not mv.THING


def test_values_are_immutable_hashable_and_picklable(shop):
    d = shop.request
    with pytest.raises(AttributeError):
        d.atoms = ()
    assert hash(d) == hash(shop.home & shop.furnished & shop.rooms.min(3) & shop.allows.only(shop.dog))
    back = pickle.loads(pickle.dumps(d))
    assert back == d and repr(back) == repr(d)
    assert d != shop.furnished & shop.home & shop.rooms.min(3) & shop.allows.only(shop.dog)  # order counts


@pytest.mark.parametrize("build, text", [
    (lambda s: mv.THING, "Thing"),
    (lambda s: s.flat.description(), "Flat"),
    (lambda s: ~s.flat, "not Flat"),
    (lambda s: s.rooms.exactly(2), "hasRoom exactly 2"),
    # Names, negated names, universal, at-least, exact and at-most
    # restrictions, each kind by name, every part but a name in parentheses.
    (lambda s: s.rooms.max(4) & s.allows.min(1) & ~s.cat & s.rooms.min(2) & s.allows.only(s.dog) & s.home & s.flat,
     "Flat and Home and (not Cat) and (allowsPet only Dog) and (allowsPet min 1) and (hasRoom min 2) "
     "and (hasRoom max 4)"),
    (lambda s: s.allows.only(s.dog & ~s.cat), "allowsPet only (Dog and (not Cat))"),
    (lambda s: s.allows.only(s.rooms.min(1)), "allowsPet only (hasRoom min 1)"),
    (lambda s: s.allows.only(~s.cat), "allowsPet only (not Cat)"),
])
def test_text_is_the_command_line_form(shop, build, text):
    assert repr(build(shop)) == text


@pytest.mark.parametrize("bad", [-1, 2 ** 32 - 1, 1.5, True])
def test_numbers_out_of_range_are_refused(shop, bad):
    with pytest.raises(ValueError, match="whole number"):
        shop.rooms.min(bad)


def test_builder_refuses_foreign_entities_and_repeated_names(shop):
    other = mv.Terminology()
    stranger = other.concept("Stranger")
    with pytest.raises(mv.InvalidHandleError, match="Stranger.*not an entity of this terminology"):
        shop.t.individual("x", shop.flat & stranger)
    with pytest.raises(mv.InvalidHandleError):
        shop.t.tell(stranger, shop.flat)
    with pytest.raises(ValueError, match="named 'Flat' exists already"):
        shop.t.concept("Flat")
    with pytest.raises(ValueError, match="built in"):
        shop.t.tell(shop.t.thing, shop.flat)
    with pytest.raises(ValueError, match="told description already"):
        shop.t.define(shop.flat, shop.home)
