#!/usr/bin/env bash
# Bad input for the saving path, as a careless or hostile user gives it from a shell: each case
# must end with one clear line on stderr, a non-zero exit and the files as they were.
#
#   bash tests/cli/saving-bad-input.sh QUILLARIA [PARAGRAPHS]
#
# PARAGRAPHS sizes the document of the lost-update case (another program replaces it while a
# resave runs; 100000 gives about 6 MB). Cases that need root (a small file system of their
# own) or another user (root acts as nobody) say "skipped" where that is not possible.
set -u

Q=$(realpath "$1")
PARAGRAPHS=${2:-2000}
work=$(mktemp -d "${TMPDIR:-/tmp}/quill-bad-input-XXXXXX")
chmod 755 "$work" # so that another user can reach the folders made in it
mounts=()
cleanup() {
    for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
skip() { echo "skipped: $*"; }
isRoot() { [ "$(id -u)" = 0 ]; }
asNobody=()
if isRoot && command -v setpriv >/dev/null; then
    asNobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# A fresh folder for one case.
folder() {
    local dir="$work/$1"
    mkdir -p "$dir" && cd "$dir" || exit 2
}

# A small file system of its own at the current folder (root only); false where none mounts.
mountHere() {
    isRoot && mount -t tmpfs -o "$1" tmpfs "$PWD" 2>/dev/null || return 1
    mounts+=("$PWD")
    cd "$PWD" || return 1
}

# What the folder holds: every entry's identity, size, date and rights, and small files' bytes.
snapshot() {
    find . -mindepth 1 -maxdepth 1 -printf '%p %i %s %T@ %m %u %g %y\n' | sort
    find . -mindepth 1 -maxdepth 1 -type f -size -10M -exec md5sum {} + 2>/dev/null | sort
}

# refused NAME PATTERN COMMAND...: the command fails with one line holding PATTERN and leaves
# the current folder as it was.
refused() {
    local name=$1 pattern=$2
    shift 2
    local before after message status
    before=$(snapshot)
    message=$("$@" 2>&1 >/dev/null)
    status=$?
    after=$(snapshot)
    if [ "$status" -eq 0 ]; then
        fail "$name: succeeded"
    elif [ "$(printf '%s\n' "$message" | wc -l)" -ne 1 ]; then
        fail "$name: not one line: $message"
    elif ! printf '%s' "$message" | grep -q -- "$pattern"; then
        fail "$name: '$message' does not say '$pattern'"
    elif [ "$before" != "$after" ]; then
        fail "$name: the folder changed"
    else
        echo "ok $name: $message"
    fi
}

text() { printf '# Title\r\n\r\nSome text that a resave would change.\r\n'; }

# --- Links, devices, pipes, folders, huge files.
folder links
ln -s b.md a.md && ln -s a.md b.md
refused "link loop" "Too many levels of symbolic links" "$Q" resave a.md
ln -s nowhere.md dangling.md
refused "dangling link" "No such file or directory" "$Q" resave dangling.md
ln -s /dev/zero zero.md
refused "/dev/zero behind a link" "not a regular file" "$Q" resave zero.md
refused "/dev/zero behind a link, opened" "not a regular file" "$Q" open zero.md --text
for kind in html md txt tex rtf; do
    mkfifo "y.$kind"
    refused "a pipe named y.$kind" "not a regular file" "$Q" resave "y.$kind" --no-backup
done
mkdir folder.md
refused "a folder" "Is a directory" "$Q" resave folder.md
truncate -s 300M big.md
refused "a 300 MB file" "larger than the limit" "$Q" resave big.md
refused "a 300 MB file, opened" "larger than the limit" "$Q" open big.md

# --- What the user may not write.
folder readonly
text > ro.md && chmod 444 ro.md
if isRoot && [ ${#asNobody[@]} -eq 0 ]; then
    skip "read-only file and folder: no setpriv to act as another user"
else
    if isRoot; then chown -R nobody . ; fi
    refused "a read-only file" "Permission denied" "${asNobody[@]}" "$Q" resave ro.md
    chmod 644 ro.md && chmod 555 .
    refused "a read-only folder" "Permission denied" "${asNobody[@]}" "$Q" resave ro.md
    refused "a read-only folder, no backup" "Permission denied" "${asNobody[@]}" "$Q" resave ro.md --no-backup
    chmod 755 .
fi
folder readonly-mount
if mountHere size=1m; then
    text > doc.md && mount -o remount,ro "$PWD" && cd "$PWD"
    refused "a read-only file system" "Read-only file system" "$Q" resave doc.md
    refused "a read-only file system, no backup" "Read-only file system" "$Q" resave doc.md --no-backup
else
    skip "read-only file system: needs root to mount one"
fi

# --- A full disk, and no inodes left.
folder full
if mountHere size=1m; then
    # Two files of 400 KB leave no room for a third.
    { text; yes 'line of text' | head -c 400000; } > doc.md && ln doc.md other.md
    { text; yes 'line of text' | head -c 400000; } > single.md
    refused "a full disk" "No space left on device" "$Q" resave single.md
    refused "a full disk, no backup" "No space left on device" "$Q" resave single.md --no-backup
    refused "a full disk, a file with two names" "No space left on device" "$Q" resave doc.md --no-backup
else
    skip "full disk: needs root to mount a small file system"
fi
folder inodes
if mountHere size=1m,nr_inodes=8; then
    text > doc.md
    i=0
    while : 2>/dev/null > "f$i"; do i=$((i + 1)); [ $i -lt 64 ] || break; done
    refused "no inodes left" "No space left on device" "$Q" resave doc.md --no-backup
else
    skip "no inodes left: needs root to mount a small file system"
fi

# --- Another program replaces the document while a resave runs: its text is never lost. Either
# the resave refuses ("changed by another program") and writes nothing, or the other program
# was done before the document was read and the resave saved its text.
folder lost-update
{ printf '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\n'
  for ((i = 1; i <= PARAGRAPHS; i++)); do printf 'Paragraph %d with {\\b bold} and {\\i italic} words.\\par\n' "$i"; done
  printf '}'; } > lu.rtf
start=$(date +%s.%N)
"$Q" resave lu.rtf > out.txt 2> err.txt &
resave=$!
# The other program writes once the resave has read the file (its backup appears), as an
# editor's save would: to a new file renamed over the old one.
for _ in $(seq 1 500); do [ -e lu.rtf.bak ] && break; kill -0 $resave 2>/dev/null || break; sleep 0.01; done
printf '{\\rtf1 theirs}' > theirs.tmp && mv theirs.tmp lu.rtf
replacedAfter=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
wait $resave
status=$?
if [ $status -ne 0 ]; then
    if grep -q "changed by another program since it was opened" err.txt && [ "$(cat lu.rtf)" = '{\rtf1 theirs}' ] &&
        [ -z "$(ls -A | grep -v -e '^lu.rtf$' -e '^out.txt$' -e '^err.txt$')" ]; then
        echo "ok lost update (replaced ${replacedAfter}s in): $(cat err.txt)"
    else
        fail "lost update: $(cat err.txt); left $(ls -A | tr '\n' ' ')"
    fi
elif grep -q theirs lu.rtf; then
    echo "ok lost update: the other program was done before the document was read"
else
    fail "lost update: the resave succeeded and the other program's text is gone"
fi

# --- Resaves of one file at the same time: each saves or says the file changed; none fails for
# a backup name, none leaves a temporary file, and the file is whole.
folder parallel
text > p.md
for i in $(seq 1 8); do "$Q" resave p.md > "out$i" 2> "err$i" & done
wait
if cat err* | grep -v "changed by another program since it was opened" | grep -q .; then
    fail "parallel resaves: $(cat err* | grep -v 'changed by another program' | head -n 1)"
elif ls -A | grep -q tmp; then
    fail "parallel resaves left a temporary file"
elif [ "$(cat p.md)" != "$(text | tr -d '\r')" ]; then
    fail "parallel resaves: the file is not whole"
else
    echo "ok parallel resaves: $(cat out* | grep -c saved) saved, $(cat err* | wc -l) refused, $(ls p.md.bak* | wc -l) backups"
fi

cd "$work" || exit 2
[ $failures -eq 0 ] && echo "all cases hold" || echo "$failures failed"
[ $failures -eq 0 ]
