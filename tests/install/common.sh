# What the install checks share: the repository, a temporary folder removed
# at exit, and the comparison of a report with the reference.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
version=$(head -n 1 "$repo/VERSION")
expected="$repo/tests/data/expected/golub/report.txt"
work=$(mktemp -d "${TMPDIR:-/tmp}/genesel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "$(basename "$0"): $*" >&2; exit 1; }

# same_report FILE WHAT: FILE must be the bundled example's reference report.
same_report() {
    cmp -s "$1" "$expected" || fail "$2: the report differs from tests/data/expected/golub/report.txt"
}

# same_version TEXT WHAT: TEXT must be the repository's version.
same_version() {
    [ "$1" = "$version" ] || fail "$2 says version '$1', VERSION says '$version'"
}
