#!/usr/bin/env bash
# make install PREFIX=...: the programs, their manual pages and the bundled
# example, run from the prefix with nothing of the repository.
source "$(dirname "$0")/common.sh"
prefix="$work/prefix"
make -C "$repo" --no-print-directory install PREFIX="$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "make install failed"; }

for program in genesel genesel-tools; do
    [ -x "$prefix/bin/$program" ] || fail "$prefix/bin/$program was not installed"
    page="$prefix/share/man/man1/$program.1"
    [ -f "$page" ] || fail "no manual page $page"
    warnings=$(groff -man -ww -z "$page" 2>&1) || true
    [ -z "$warnings" ] || fail "$page: $warnings"
    MANPATH="$prefix/share/man" man -w "$program" >/dev/null || fail "man does not find $program in $prefix/share/man"
    MANPATH="$prefix/share/man" MANWIDTH=80 man "$program" 2>/dev/null | grep -q "genesel $version" ||
        fail "the manual page of $program does not carry version $version"
done
same_version "$("$prefix/bin/genesel-tools" --version | sed 's/^genesel-tools //')" "genesel-tools --version"

cp -R "$prefix/share/genesel/examples/golub" "$work/run"
(cd "$work/run" && env -i PATH=/usr/bin:/bin "$prefix/bin/genesel" >stdout.txt) || fail "the installed genesel failed on the example"
same_report "$work/run/report.txt" "the installed genesel"
(cd "$work/run" && "$prefix/bin/genesel-tools" cv --folds 5 --quiet -o cv.txt) || fail "the installed genesel-tools cv failed"
echo "make install: genesel and genesel-tools $version, their manual pages and the example run from $prefix"
