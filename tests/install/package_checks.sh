# SPDX-License-Identifier: GPL-3.0-or-later
# Checks shared by the install tree and the Debian package, sourced by both tests: the tools a
# distribution runs on the desktop entry, the AppStream metainfo and the manual pages.

fail() { echo "FAIL: $*" >&2; exit 1; }

# need_tool <command> <Debian package>
need_tool() {
    command -v "$1" >/dev/null || fail "$1 not found (Debian package $2)"
}

app_id=example.morvex.Morvex

# check_desktop_files <share folder> <bin folder>: the entry and the metainfo pass their
# validators, and both lead to the installed program.
check_desktop_files() {
    local share=$1 bin=$2 report
    local entry=$share/applications/$app_id.desktop
    local metainfo=$share/metainfo/$app_id.metainfo.xml
    need_tool desktop-file-validate desktop-file-utils
    need_tool appstreamcli appstream

    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
    # Hints and warnings leave the exit status at 0 but still mean a desktop may misread it.
    [ -z "$report" ] || fail "desktop-file-validate reports: $report"
    local exec_line
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    [ -x "$bin/${exec_line%% *}" ] ||
        fail "the entry starts \"$exec_line\", which is not the installed program"

    # Infos (an example domain, a plain http home page) are allowed; warnings and errors not.
    report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
        fail "appstreamcli validate: $report"
    if grep -E '^[EW]:' <<<"$report"; then fail "appstreamcli validate: $report"; fi
    # A software centre starts what the metainfo names: the entry by its file name and the
    # program by its binary name.
    grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch $app_id.desktop"
    local binary
    binary=$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo")
    [ -n "$binary" ] && [ -x "$bin/$binary" ] ||
        fail "the metainfo provides binary \"$binary\", which is not the installed program"
}

# check_man_pages <man folder>: both pages render without a warning from man or groff on a
# UTF-8 terminal, the English one on an ASCII terminal too (where it gives the Russian texts'
# meaning instead), and each is gzip-compressed without a name or time in its header, so that a
# rebuild gives the same bytes.
check_man_pages() {
    local man=$1 page errors
    need_tool man man-db
    need_tool groff groff-base
    for page in "$man/man1/morvex.1.gz" "$man/ru/man1/morvex.1.gz"; do
        [ -f "$page" ] || fail "missing manual page $page"
        check_plain_gzip "$page"
        errors=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        [ -z "$errors" ] || fail "man --warnings on $page: $errors"
    done
    errors=$(LC_ALL=C man --warnings -l "$man/man1/morvex.1.gz" 2>&1 >/dev/null)
    [ -z "$errors" ] || fail "man --warnings on the English page in the C locale: $errors"
    zcat "$man/ru/man1/morvex.1.gz" | iconv -f UTF-8 -t UTF-8 >/dev/null ||
        fail "the Russian manual page is not UTF-8"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$man/ru/man1/morvex.1.gz" 2>/dev/null |
        grep -q 'ОПИСАНИЕ' || fail "the Russian manual page does not render its sections"
}

# check_plain_gzip <file>: a gzip file that tests whole and whose header holds neither the
# original name (flag byte 3) nor a time stamp (bytes 4 to 7).
check_plain_gzip() {
    gzip -t "$1" || fail "$1 is not a whole gzip file"
    local header
    header=$(od -An -tx1 -j3 -N5 "$1" | tr -d ' \n')
    [ "$header" = 0000000000 ] || fail "$1 carries a name or a time in its gzip header"
}
