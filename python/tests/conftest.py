"""Where the package, the executables and the reference data are. The build
folder is GENESEL_BUILD_DIR (make python-test sets it), else build/release."""

import os
import pathlib
import subprocess
import sys

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("GENESEL_BUILD_DIR", REPO / "build" / "release"))
if str(BUILD / "python") not in sys.path:
    sys.path.insert(0, str(BUILD / "python"))
# Dask's worker processes find the package the same way.
os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [str(BUILD / "python"), os.environ.get("PYTHONPATH")]))

GENESEL = BUILD / "genesel"
GENESEL_TOOLS = BUILD / "genesel-tools"
SHARED = pathlib.Path("/work/shared")


def reference_sets():
    """(name, data file, expected folder) of every reference report there is:
    the shared ones and the copies in the checkout."""
    sets = []
    for name in ("golub", "synth_near"):
        if (SHARED / "expected" / name / "report.txt").exists():
            sets.append((f"shared-{name}", SHARED / "data" / f"{name}.txt", SHARED / "expected" / name))
    sets.append(("checkout-golub", REPO / "examples" / "golub" / "golub.txt", REPO / "tests" / "data" / "expected" / "golub"))
    sets.append(("checkout-synth_near", REPO / "tests" / "data" / "synth_near.txt",
                 REPO / "tests" / "data" / "expected" / "synth_near"))
    return sets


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
