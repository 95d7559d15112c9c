import json
import os
import subprocess
from pathlib import Path

import pytest

import marvolt as mv

ROOT = Path(__file__).resolve().parents[2]
TOOL = ROOT / "bin" / "marvolt"


def _tool(*args: str) -> subprocess.CompletedProcess:
    if "MARVOLT_BUILD_DIR" not in os.environ:
        pytest.skip("needs the command-line tool of a build (MARVOLT_BUILD_DIR)")
    return subprocess.run([str(TOOL), *args], cwd=ROOT, capture_output=True, text=True, timeout=240)


@pytest.fixture(scope="module")
def exported(tmp_path_factory) -> Path:
    out = tmp_path_factory.mktemp("kb") / "marketplace.json"
    run = _tool("export", "examples/marketplace.owl", "-o", str(out))
    assert run.returncode == 0, run.stderr
    return out


def test_export_round_trip_ranks_as_the_command_line_tool(exported):
    doc = json.loads(exported.read_text(encoding="utf-8"))
    assert (doc["format"], doc["version"]) == ("marvolt-kb", 1)
    kb = mv.load(exported)
    run = _tool("match", "examples/marketplace.owl", "--request", "familyRequest", "--offers", "Accommodation",
                "--json")
    assert run.returncode == 0, run.stderr
    cli = json.loads(run.stdout)
    request = kb.individual_named("familyRequest")
    with mv.Reasoner(kb) as r:
        offers = sorted((i for i in r.instances(kb.concept_named("Accommodation")) if i != request),
                        key=lambda i: i.name)
        ranking = r.rank(request, offers)
        assert len(ranking) == cli["total"]
        assert r.text(r.normal_form(request)) == cli["requestDescription"]
        for mine, theirs in zip(ranking, cli["ranking"]):
            assert mine.offer.iri == theirs["offer"]["iri"]
            assert mine.offer.label == theirs["offer"]["label"]
            assert str(mine.status) == theirs["status"]
            assert mine.missing_penalty == theirs["abduction"]["penalty"]
            assert mine.bonus_penalty == theirs["bonus"]["penalty"]
            assert r.text(mine.bonus) == (theirs["bonus"]["extra"] or "Thing")
            assert r.text(mine.missing) == (theirs["abduction"]["missing"] or "Thing")
            if theirs["contraction"]:
                assert mine.give_up_penalty == theirs["contraction"]["penalty"]
                assert r.text(mine.give_up) == theirs["contraction"]["giveUp"]


@pytest.mark.parametrize("doc, message", [
    ({"format": "other", "version": 1}, "not a marvolt-kb document"),
    ({"format": "marvolt-kb", "version": 2, "top": 1, "bottom": 2}, "schema version 2"),
    ({"format": "marvolt-kb", "version": 1, "top": 1, "bottom": 2,
      "individuals": [{"handle": 3, "name": "x", "description": {"atoms": [99]}}]}, "malformed entry"),
    ({"format": "marvolt-kb", "version": 1, "top": 1, "bottom": 2, "roles": [{"handle": 3, "name": "r"}],
      "individuals": [{"handle": 4, "name": "x", "description": {"atoms": [3]}}]}, "names r, not a concept"),
])
def test_malformed_documents_are_refused(doc, message):
    with pytest.raises(mv.interchange.FormatError, match=message):
        mv.loads(json.dumps(doc))


def test_python_terminology_survives_the_file_form(shop):
    """Descriptions written in the file's form read back equal."""
    from marvolt.interchange import description_document, description_reader
    read = description_reader(shop.t)
    for d in [shop.request, *shop.t.individuals.values()]:
        assert read(json.loads(json.dumps(description_document(d)))) == d
