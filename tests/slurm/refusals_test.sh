#!/usr/bin/env bash
# What velt-archive refuses before it runs anything, without Slurm: a card
# folder whose path holds a control character (a line break once made a task
# run velt on ".." of the working folder), a card name with one in a list
# file, a link directly below the archive, and a results folder inside the
# archive. Each refusal ends the driver with status 1 and its message, names
# paths as printf %q shows them, and leaves no card list behind.
#
#   bash tests/slurm/refusals_test.sh VELT
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

(($# == 1)) || usage "refusals_test.sh VELT"
velt=$(realpath -- "$1")
driver=$(cd "$(dirname "$0")/../../contrib/slurm" && pwd)/velt-archive
make_temp_dir
cd "$tmp" || exit 1

# refused WHAT ARGS...: the driver fails with status 1 and prints, on stderr,
# every line of want (set before the call), and makes no card list.
refused() {
  local what=$1 status
  shift
  rm -rf results
  "$driver" "$@" >out 2>err
  status=$?
  ((status == 1)) || fail "$what: status $status, want 1: $(cat out err)"
  local line
  while IFS= read -r line; do
    grep -qxF -- "$line" err || fail "$what: no line \"$line\" in: $(<err)"
  done <<<"$want"
  [[ ! -e results/cards.tsv ]] || fail "$what: a card list was written: $(<results/cards.tsv)"
}

mkdir -p archive/ok/DCIM
root=$(realpath archive)
# Folders whose names hold a control character: C0 (line break, tab,
# escape), DEL and C1.
names=($'x\nevil\t..' $'tab\there' $'title\e]0;owned\a' $'del\x7f' $'csi\xc2\x9b2J')
want=''
for n in "${names[@]}"; do
  mkdir "archive/$n"
  want+="velt-archive: refused card: $(printf '%q' "$root/$n"): the path holds a control character"$'\n'
done
want=${want%$'\n'}
refused "control characters (list)" list archive
refused "control characters (local -beside)" local -beside -velt "$velt" archive results
[[ ! -e ../..data && ! -e archive/ok/DCIM.data ]] || fail "files were written beside the cards"
for n in "${names[@]}"; do rmdir "archive/$n"; done

# A list file that names a card with a control character.
printf 'ok\x1b[2J\tok\n' >cards.list
want="velt-archive: refused card: $(printf '%q' "$root/ok"): the name $(printf '%q' $'ok\e[2J') holds a control character"
refused "a name in a list file" list -list cards.list archive

# A link directly below the archive, to a folder inside it or outside.
mkdir elsewhere
ln -s ok archive/inner
ln -s ../elsewhere archive/outer
want="velt-archive: refused card: $root/inner: not a folder (a link to a folder is not followed)
velt-archive: refused card: $root/outer: not a folder (a link to a folder is not followed)"
refused "links below the archive" list archive
rm archive/inner archive/outer

# A results folder inside the archive, made already or still to be made,
# named directly or through a link.
ln -s archive/ok via
for place in archive/results archive/ok/results archive via/results archive/ok; do
  want="velt-archive: the results folder $place lies inside the archive archive, which is only read (and would take it for a card): choose RESULTS outside the archive"
  refused "results at $place (local)" local -velt "$velt" archive "$place"
  [[ ! -e archive/results && ! -e archive/ok/results ]] || fail "results at $place: a folder was made in the archive"
done

# What is allowed still runs: the list of the one good card.
"$driver" list archive >out 2>err || fail "the good archive was refused: $(<err)"
[[ $(<out) == "ok	$root/ok" ]] || fail "the card list: $(<out)"
echo "ok: control characters, links below the archive and results inside it refused"
