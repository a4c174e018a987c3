#!/usr/bin/env bash
# The Python package installed the usual ways, each into a fresh virtual
# environment that sees Debian's numpy, scikit-learn, pandas and Dask:
# pip install from the source tree, and a wheel installed elsewhere. Each
# must give the bundled example's report byte for byte from another folder.
source "$(dirname "$0")/common.sh"
python=${PYTHON:-/usr/bin/python3}

check_installed() {  # ENVIRONMENT WHAT
    (cd "$work" && "$1/bin/python" - "$expected" "$version" <<'PY') || fail "$2: the installed package failed the check"
import importlib.metadata, pathlib, sys
import genesel
expected, version = sys.argv[1], sys.argv[2]
assert pathlib.Path(genesel.__file__).resolve().is_relative_to(pathlib.Path(sys.prefix).resolve()), genesel.__file__
assert genesel.__version__ == version, (genesel.__version__, version)
assert importlib.metadata.version("genesel") == version
data = genesel.read_data(genesel.example_file())
result = genesel.select(data.table, data.labels, genes="rows", threads=2)
assert result.report == pathlib.Path(expected).read_text(), "the report differs"
PY
}

"$python" -m venv --system-site-packages "$work/from-source"
"$work/from-source/bin/pip" install --quiet --no-build-isolation --no-index "$repo" >"$work/pip.log" 2>&1 ||
    { cat "$work/pip.log" >&2; fail "pip install from the source tree failed"; }
check_installed "$work/from-source" "pip install ."

"$work/from-source/bin/pip" wheel --quiet --no-build-isolation --no-index --no-deps -w "$work/wheels" "$repo" >"$work/wheel.log" 2>&1 ||
    { cat "$work/wheel.log" >&2; fail "pip wheel failed"; }
wheel=$(ls "$work"/wheels/genesel-"$version"-*.whl) || fail "pip wheel made no genesel-$version wheel"
"$python" -m venv --system-site-packages "$work/from-wheel"
"$work/from-wheel/bin/pip" install --quiet --no-index "$wheel" >"$work/pip-wheel.log" 2>&1 ||
    { cat "$work/pip-wheel.log" >&2; fail "installing the wheel failed"; }
check_installed "$work/from-wheel" "the wheel $(basename "$wheel")"
echo "pip: genesel $version from the source tree and from $(basename "$wheel"), each the example's report byte for byte"
