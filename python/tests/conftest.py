"""Where the executables and the reference data are. The suite tests the
installed package (make python-test installs it into a fresh environment
and runs the suite from there); the executables it compares with are in
GENESEL_BUILD_DIR (make python-test sets it), else build/release."""

import os
import pathlib
import subprocess

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("GENESEL_BUILD_DIR", REPO / "build" / "release"))

GENESEL = BUILD / "genesel"
GENESEL_TOOLS = BUILD / "genesel-tools"


def reference_sets():
    """(name, data file, expected folder) of every reference report."""
    expected = REPO / "tests" / "data" / "expected"
    return [("golub", REPO / "examples" / "golub" / "golub.txt", expected / "golub"),
            ("synth_near", REPO / "tests" / "data" / "synth_near.txt", expected / "synth_near")]


def run_genesel_in(folder, data_text):
    """genesel run in `folder` on a data file with this text; returns
    (status, stdout, stderr, report bytes or None)."""
    folder = pathlib.Path(folder)
    (folder / "parameter.txt").write_text("parameters of the run\ndata.txt report.txt\n")
    (folder / "data.txt").write_bytes(data_text if isinstance(data_text, bytes) else data_text.encode())
    done = subprocess.run([str(GENESEL)], cwd=folder, capture_output=True, text=True, timeout=600)
    report = folder / "report.txt"
    return done.returncode, done.stdout, done.stderr, report.read_bytes() if report.exists() else None


@pytest.fixture(scope="session")
def golub():
    import genesel

    return genesel.read_data(REPO / "examples" / "golub" / "golub.txt")
