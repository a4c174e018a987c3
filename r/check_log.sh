#!/bin/sh
# Reads R CMD check's log: fails on an ERROR, a WARNING or a NOTE, except
# the installed size and what a machine without network access causes (the
# package indexes it cannot reach, the clock it cannot verify); prints what
# it let through.
# usage: r/check_log.sh genesel.Rcheck/00check.log
log=$1
awk '
function finish() {
    if (status == "") return
    allowed = 0
    if (status == "NOTE" && title ~ /installed package size/) allowed = 1
    if (status == "NOTE" && title ~ /future file timestamps/ && body ~ /unable to verify current time/ && body !~ /files? .*future/) allowed = 1
    if (status == "WARNING" && offline_only) allowed = 1
    if (allowed) printf "allowed %s: %s\n", status, title
    else { printf "%s: %s\n%s", status, title, body; failed = 1 }
    status = ""
}
/^\* / {
    finish()
    if (match($0, / \.\.\. (NOTE|WARNING|ERROR)$/)) {
        status = substr($0, RSTART + 5); title = substr($0, 3, RSTART - 3); body = ""; offline_only = 1
    }
    next
}
status != "" {
    body = body $0 "\n"
    if ($0 !~ /^Warning: unable to access index for repository / && $0 !~ /^  cannot open URL /) offline_only = 0
}
/^Status: / { finish() }
END { finish(); exit failed }
' "$log"
