#!/usr/bin/env bash
# Kills velt with SIGKILL at random moments while it writes the annotation
# files beside the images of a sample card, ROUNDS times, and checks after
# each kill that every .data file holds either what it held before the run
# or what a whole run writes into it: never an empty or half-written file.
# Half of the images start with an annotation file of another tool, so a
# kill can land on a replacement as well as on a new file. The hidden
# temporary files that killed runs leave stay from round to round, as they
# would on a card; each run removes those of earlier runs. Finally a whole
# run over what the last kill left must give every file its full contents
# and leave no temporary file of an annotation file.
#
#   bash tests/kill/interrupt_test.sh VELT MAKE_CARD DATA_CHECK [ROUNDS]
#
# Prints one line per round (how many files were new, old, absent, and the
# hidden temporary files of annotation files on the card after the kill)
# and exits 1 on the first round that breaks the promise.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

(($# >= 3)) || usage "interrupt_test.sh VELT MAKE_CARD DATA_CHECK [ROUNDS]"
velt=$1
make_card=$2
data_check=$3
rounds=${4:-20}

# The Windows build's programs run through the command prefix in VELT_RUNNER
# (Wine, on Linux).
runner=(${VELT_RUNNER:-})

make_temp_dir
card=$tmp/card
want=$tmp/want  # the .data files of a whole run, at the same relative paths

quietly make_card "$tmp/make_card.log" "${runner[@]}" "$make_card" "$card"
mapfile -t images < <(cd "$card" && find . -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) | sort)
((${#images[@]} > 0)) || fail "make_card wrote no images"

# The annotation file another tool left beside every second image.
old_text() {
  printf '[{"Operator":"earlier"},[0,10,0,10,[{"certainty":50,"comment":"%s","filter":"other","species":"wolf"}]]]' "$1"
}
seeded() { (($1 % 2 == 0)); }

# The card as it was before any run: only the other tool's files beside it,
# and what killed runs left of their annotation files.
reset_card() {
  find "$card" \( -name '*.data' -o -name '.preds_*.csv.tmp*' -o -name 'preds_*.csv*' \) -delete
  local i
  for i in "${!images[@]}"; do
    if seeded "$i"; then old_text "${images[i]}" >"$card/${images[i]}.data"; fi
  done
}

preds_written() { [[ -n $(find "$card" -name 'preds_*.csv' -print -quit) ]]; }

# Starts velt over the card in the background; its pid goes into pid.
start_velt() {
  "${runner[@]}" "$velt" -o "$tmp/run.csv" "$card" >/dev/null 2>"$tmp/stderr" &
  pid=$!
}

# Waits until velt has written its first prediction table (the annotation
# files follow it) or has ended.
wait_for_preds() {
  while kill -0 "$pid" 2>/dev/null && ! preds_written; do sleep 0.002; done
}

# The number of annotation files that velt has written since the marker.
written() { find "$card" -name '*.data' -newer "$tmp/marker" | wc -l; }

# Checks every image's annotation file against the card's state before the
# run and after a whole run; counts the outcomes.
check_card() {
  local i rel f n_new=0 n_old=0 n_absent=0
  for i in "${!images[@]}"; do
    rel=${images[i]}
    f=$card/$rel.data
    if [[ ! -e $f ]]; then
      seeded "$i" && fail "$1: $rel.data was lost"
      ((++n_absent))
    elif [[ -f $want/$rel.data ]] && cmp -s "$f" "$want/$rel.data"; then
      ((++n_new))
    elif seeded "$i" && [[ $(<"$f") == "$(old_text "$rel")" ]]; then
      ((++n_old))
    else
      fail "$1: $rel.data holds neither its old nor its new contents: $(head -c 300 "$f")"
    fi
  done
  mapfile -t present < <(find "$card" -name '*.data' | sort)
  ((${#present[@]} == n_new + n_old)) || fail "$1: .data files beside no image: ${present[*]}"
  if ((${#present[@]} > 0)); then
    "${runner[@]}" "$data_check" "${present[@]}" >"$tmp/check.log" || fail "$1: $(<"$tmp/check.log")"
  fi
  mapfile -t strays < <(cd "$card" && find . -name '.*.data.tmp*' | sort)
  counts="new ${n_new}, old ${n_old}, absent ${n_absent}, temporary files ${#strays[@]}"
  new_count=$n_new
}

# A whole run gives the contents every file must end with.
reset_card
start_velt
wait "$pid" || fail "whole run: $(<"$tmp/stderr")"
mkdir -p "$want"
(cd "$card" && find . -name '*.data' -print0 | xargs -0 -r cp --parents -t "$want")
grep -Eq '^beside the images: .*, failed 0$' "$tmp/stderr" ||
  fail "whole run: no annotation summary, or failures: $(<"$tmp/stderr")"
for i in "${!images[@]}"; do
  if seeded "$i" && [[ -f $want/${images[i]}.data && $(<"$want/${images[i]}.data") == "$(old_text "${images[i]}")" ]]; then
    fail "whole run: ${images[i]}.data kept its old contents"
  fi
done
classified=$(find "$want" -name '*.data' | wc -l)
echo "whole run: ${#images[@]} images, $classified .data files"

partial=0
most_strays=0
for ((round = 1; round <= rounds; round++)); do
  reset_card
  touch "$tmp/marker"
  start_velt
  # The kill lands after a random number of written files, since how long
  # each takes depends on the disk.
  target=$((RANDOM % classified))
  wait_for_preds
  while kill -0 "$pid" 2>/dev/null && (($(written) < target)); do sleep 0.001; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  check_card "round $round"
  echo "round $round: killed after $target written files: $counts"
  if ((new_count > 0 && new_count < classified)); then ((++partial)); fi
  if ((${#strays[@]} > most_strays)); then most_strays=${#strays[@]}; fi
done

# A kill that never lands among the writes tests nothing.
((rounds == 0 || partial > 0)) || fail "no kill landed while the .data files were being written"
echo "$partial of $rounds kills landed while the .data files were being written"

echo "at most ${most_strays} temporary files on the card after a kill"

# What the last kill left, finished by a whole run, which also removes the
# temporary files: they are older than its start by more than the 2 seconds
# of FAT's clock steps.
sleep 2.1
"${runner[@]}" "$velt" -o "$tmp/run.csv" "$card" >/dev/null 2>"$tmp/stderr" || fail "run after the kills: $(<"$tmp/stderr")"
check_card "run after the kills"
((new_count == classified)) || fail "run after the kills: $counts"
((${#strays[@]} == 0)) || fail "run after the kills left temporary files: ${strays[*]}"
echo "run after the kills: $counts"
