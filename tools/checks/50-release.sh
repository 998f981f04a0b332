#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The release, made twice from the current commit and compared: two fresh checkouts in two
# scratch folders of different names and depths, one after the other, the second under another
# time zone, locale and umask, each running tools/release.sh. Their dist/ folders must hold the
# same files byte for byte; a difference names the file and where it lies (diffoscope where it
# is installed, else cmp and the archive members that differ). Then the package is checked as a
# distribution would (tests/install/deb_package_test.sh, lintian included), installed with dpkg
# into a scratch root whose package list is this machine's, so its dependencies must resolve,
# verified and purged; and the Windows zip is opened and its contents checked.
# Only committed work is released: uncommitted changes in this checkout play no part.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=tools/lib/skipped.sh
source "$root/tools/lib/skipped.sh"
command -v git >/dev/null || fail "git not found (Debian package git)"
git -C "$root" rev-parse --verify -q HEAD >/dev/null || fail "$root has no commit to release"
commit=$(git -C "$root" rev-parse HEAD)
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
    echo "note: uncommitted changes are not part of this check; it releases $commit"
fi

# The release installs the run list and tools/packages-release.txt alone: every tool that
# tools/release.sh looks for must come from a package of those lists, from one they depend on,
# or from an essential package, which every Debian system has.
mapfile -t lists < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$root/tools/packages-run.txt" \
    "$root/tools/packages-release.txt" | grep .)
brought=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "${lists[@]}" | grep -v '^ ' | LC_ALL=C sort -u)
tools=$(sed -n '/^for tool in/,/; do$/p' "$root/tools/release.sh" |
    sed -e 's/^for tool in//' -e 's/; do$//' -e 's/\\$//' | xargs)
[ -n "$tools" ] || fail "tools/release.sh has no 'for tool in ...' list to check"
for tool in $tools; do
    # The system's own folders: a tool from elsewhere on this machine proves nothing.
    path=$(PATH=/usr/sbin:/usr/bin:/sbin:/bin command -v "$tool") ||
        fail "tools/release.sh uses $tool, which no package of this machine provides"
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null ||
        dpkg -S "${path#/usr}" 2>/dev/null) || fail "no package owns $path ($tool)"
    owner=${owner%%$'\n'*} owner=${owner%%:*}
    if ! grep -q -x -F "$owner" <<<"$brought" &&
        [ "$(dpkg-query -W -f='${Essential}' "$owner" 2>/dev/null)" != yes ]; then
        fail "tools/release.sh uses $tool ($owner), which neither tools/packages-run.txt nor" \
            "tools/packages-release.txt brings"
    fi
done
echo "the release's lists bring every tool it uses: $tools"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/morvex-release.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
start=$SECONDS

# checkout <folder>: the commit alone, fetched by id, so a detached or shallow CI checkout works.
checkout() {
    git init -q "$1"
    # --update-shallow: a shallow CI clone hands on its shallow history.
    git -C "$1" fetch -q --update-shallow "$root" "$commit" 2>/dev/null ||
        git -C "$1" fetch -q --update-shallow "$root" HEAD
    git -C "$1" checkout -q --detach FETCH_HEAD
    [ "$(git -C "$1" rev-parse HEAD)" = "$commit" ] || fail "could not check out $commit in $1"
}
first=$scratch/a/morvex
second=$scratch/second/deeper/morvex-release-copy
checkout "$first"
checkout "$second"

echo "== release in $first"
(cd "$first" && bash tools/release.sh) >"$scratch/first.log" 2>&1 ||
    fail "the release failed in $first:
$(tail -n 40 "$scratch/first.log")"
sleep 1
echo "== release in $second"
(cd "$second" && umask 077 && TZ=Pacific/Kiritimati LANG=ru_RU.UTF-8 LC_ALL= bash tools/release.sh) \
    >"$scratch/second.log" 2>&1 || fail "the release failed in $second:
$(tail -n 40 "$scratch/second.log")"

one=$first/dist two=$second/dist
echo "first run:"; cat "$one/SHA256SUMS"; echo "second run:"; cat "$two/SHA256SUMS"
names=$(cd "$one" && ls)
version=$(sed -n 's/^project(morvex VERSION \([0-9.]*\)[ )].*/\1/p' "$first/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb_name=morvex_${version}_${arch}.deb
zip_name=morvex-$version-win32.zip
expected=$(printf '%s\n' SHA256SUMS "$deb_name" "$zip_name" | LC_ALL=C sort)
[ "$(LC_ALL=C sort <<<"$names")" = "$expected" ] ||
    fail "dist/ holds $(echo $names), not $(echo $expected)"
[ "$(cd "$two" && ls | LC_ALL=C sort)" = "$expected" ] ||
    fail "the second run's dist/ holds $(cd "$two" && echo *)"
(cd "$one" && sha256sum --quiet -c SHA256SUMS) || fail "dist/SHA256SUMS does not match its files"

# members <archive>: one line per member, its name and the SHA-256 of its bytes.
members() {
    python3 - "$1" <<'PY'
import hashlib, io, subprocess, sys, tarfile, zipfile
path = sys.argv[1]
if path.endswith(".zip"):
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            data = archive.read(info)
            print(info.filename, info.date_time, oct(info.external_attr),
                  hashlib.sha256(data).hexdigest())
else:
    for part in ("--ctrl-tarfile", "--fsys-tarfile"):
        data = subprocess.run(["dpkg-deb", part, path], check=True, capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            for member in tar:
                content = tar.extractfile(member).read() if member.isfile() else b""
                print(part[2:6], member.name, oct(member.mode), member.uname, member.gname,
                      member.mtime, hashlib.sha256(content).hexdigest())
PY
}
differ=0
for name in $expected; do
    cmp -s "$one/$name" "$two/$name" && continue
    differ=1
    echo "FAIL: dist/$name differs between the two runs" >&2
    if command -v diffoscope >/dev/null; then
        diffoscope "$one/$name" "$two/$name" | head -n 80 >&2 || true
    else
        cmp "$one/$name" "$two/$name" | head -n 1 >&2 || true
        case "$name" in
        *.deb | *.zip)
            echo "members that differ (first run <, second run >):" >&2
            diff <(members "$one/$name") <(members "$two/$name") >&2 || true
            ;;
        esac
    fi
done
[ "$differ" -eq 0 ] || fail "the release is not reproducible (diffoscope shows more)"
echo "both runs wrote the same bytes"

# The package as a distribution checks it.
bash "$root/tests/install/deb_package_test.sh" --deb "$one/$deb_name"

# Installed into a scratch root that believes it has this machine's packages: dpkg resolves
# every dependency against them, unpacks, configures, verifies the files against the package's
# sums and purges it again, without touching this machine's own package database.
# dpkg installs only as root, even into a scratch root: an ordinary user skips this part.
if [ "$(id -u)" -ne 0 ]; then
    say_skipped "50-release: the package installed into a scratch root" \
        "installing needs root (dpkg refuses otherwise)"
else
    target=$scratch/root
    admin=$target/var/lib/dpkg
    mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
    cp /var/lib/dpkg/status "$admin/status"
    : >"$admin/available"
    dpkg --root="$target" -i "$one/$deb_name" >"$scratch/dpkg.log" 2>&1 ||
        fail "dpkg -i failed: $(cat "$scratch/dpkg.log")"
    dpkg-query --admindir="$admin" -W -f='${Status}' morvex | grep -qx 'install ok installed' ||
        fail "the package is not installed after dpkg -i: $(cat "$scratch/dpkg.log")"
    report=$(dpkg --root="$target" -V morvex 2>&1) || fail "dpkg -V: $report"
    [ -z "$report" ] || fail "dpkg -V finds installed files that differ from the package: $report"
    [ -x "$target/usr/bin/morvex" ] || fail "the installed package has no /usr/bin/morvex"
    if ldd "$target/usr/bin/morvex" | grep 'not found'; then
        fail "the installed program needs libraries this machine does not have"
    fi
    dpkg --root="$target" -P morvex >"$scratch/dpkg.log" 2>&1 ||
        fail "dpkg -P failed: $(cat "$scratch/dpkg.log")"
    left=$(find "$target" -path "$admin" -prune -o ! -type d -print)
    [ -z "$left" ] || fail "purging the package leaves files behind: $left"
fi

# The Windows download: morvex.exe and the note, and nothing else.
zip=$one/$zip_name
python3 - "$zip" "$version" <<'PY' || fail "the Windows zip is not as it should be"
import re, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.testzip() is None, "a member fails its CRC"
    names = archive.namelist()
    assert names == ["README.txt", "morvex.exe"], names
    program = archive.read("morvex.exe")
    assert program[:2] == b"MZ", "morvex.exe is not a Windows program"
    note = archive.read("README.txt")
    assert note.startswith(b"\xef\xbb\xbf"), "the note has no UTF-8 byte order mark"
    text = note[3:].decode("utf-8")
    lines = text.split("\r\n")
    assert lines[-1] == "" and all("\n" not in line and "\r" not in line for line in lines), \
        "the note's lines do not all end with CR LF"
    assert text.startswith(f"Morvex {sys.argv[2]} "), "the note does not name the version"
    assert "SPDX" not in text and "@" not in text, "the note keeps its template"
    # Besides the papers and printing: unpack first, the lowest Windows, the window's v0.03.
    for wanted in ("kont.html", "otv.html", "A4", "колонтитул", "таблица ответов",
                   "распакуйте", "v0.03"):
        assert wanted in text, f"the note does not mention {wanted}"
    assert re.search(r"от Windows (XP SP3|7 SP1)\s", text), "the note names no lowest Windows"
PY
echo "release ok: $deb_name, $zip_name ($((SECONDS - start)) s)"
