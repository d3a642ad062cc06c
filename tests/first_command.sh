#!/bin/bash
# The README's first command, as a newcomer runs it in a fresh clone: it
# builds the tool, makes try/ and registers the name typed, leaving a
# pack list an XML parser reads; run again after an edit of
# try/data#1.txt, it keeps the edit and registers again.
#   tests/first_command.sh SOURCE_FOLDER
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
	echo "first command: $*" >&2
	exit 1
}

# The files a clone holds, as they are in this tree.
(cd "$source" && git ls-files -z --cached --others --exclude-standard) |
	(cd "$source" && xargs -0 tar cf - --) | tar xf - -C "$work"
cd "$work"
first=$(awk '/^```sh$/ { getline; print; exit }' README.md)
[ -n "$first" ] || fail "README.md has no command"

printf 'mypack\n\n' | bash -c "$first" > first.out 2>&1 || fail "$(tail -n 5 first.out)"
grep -q 'success!!' first.out || fail "no success: $(tail -n 5 first.out)"
xmllint --noout try/dlclist.xml || fail "try/dlclist.xml is no XML document"
grep -q '<Item>dlcpacks:/mypack/</Item>' try/dlclist.xml || fail "mypack is not in the pack list"

printf '\t\t<Item>platform:/dlcPacks/mine/</Item>\n' >> 'try/data#1.txt'
printf 'second\n\n' | bash -c "$first" > second.out 2>&1 || fail "$(tail -n 5 second.out)"
grep -q 'success!!' second.out || fail "no success the second time: $(tail -n 5 second.out)"
for item in 'dlcpacks:/mypack/' 'platform:/dlcPacks/mine/' 'dlcpacks:/second/'; do
	grep -q "<Item>$item</Item>" 'try/data#1.txt' || fail "$item is gone from try/data#1.txt"
	grep -q "<Item>$item</Item>" try/dlclist.xml || fail "$item is not in the pack list"
done
xmllint --noout try/dlclist.xml || fail "try/dlclist.xml is no XML document"
[ -f try/README.txt ] || fail "try/ has no README.txt"
echo "first command: registered, and kept the edit"
