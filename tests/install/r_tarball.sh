#!/usr/bin/env bash
# The R source tarball installed into an empty library with nothing else of
# the repository beside it, then the bundled example's report from it.
# usage: tests/install/r_tarball.sh TARBALL
source "$(dirname "$0")/common.sh"
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ "$(basename "$tarball")" = "genesel_$version.tar.gz" ] || fail "$tarball is not genesel_$version.tar.gz"
mkdir "$work/library" "$work/elsewhere"
cp "$tarball" "$work/elsewhere/"
cd "$work/elsewhere"
R CMD INSTALL -l "$work/library" "genesel_$version.tar.gz" >"$work/install.log" 2>&1 ||
    { tail -n 30 "$work/install.log" >&2; fail "R CMD INSTALL of the tarball failed"; }
R_LIBS="$work/library" R_LIBS_USER=NULL Rscript --vanilla -e '
library(genesel, lib.loc = Sys.getenv("R_LIBS"))
version <- commandArgs(TRUE)[1]
stopifnot(identical(as.character(packageVersion("genesel")), version))
stopifnot(startsWith(find.package("genesel"), Sys.getenv("R_LIBS")))
data <- genesel_read(system.file("extdata", "golub.txt", package = "genesel"))
fit <- genesel_select(data$x, data$y, threads = 2)
writeChar(fit$report, "report.txt", eos = NULL, useBytes = TRUE)
' "$version" >"$work/run.log" 2>&1 || { cat "$work/run.log" >&2; fail "the installed R package failed"; }
same_report "$work/elsewhere/report.txt" "the R package from $(basename "$tarball")"
echo "R: $(basename "$tarball") installed into an empty library, the example's report byte for byte"
