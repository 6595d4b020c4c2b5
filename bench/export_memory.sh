#!/usr/bin/env bash
# The memory of every velt-export command over one large run-wide table:
# the peak resident size of each (GNU time's "Maximum resident set size")
# beside the table's size on disk, and their ratio. The table (ROWS rows of
# the demo model, 100 camera folders, one picture in twenty unreadable) and
# a card holding the first picture of each folder are made once into
# BUILD/bench-cache/export-memory-ROWS.
#
#   bash bench/export_memory.sh BUILD [ROWS]
set -euo pipefail

build=${1:?usage: export_memory.sh BUILD [ROWS]}
rows=${2:-1000000}
[[ -x /usr/bin/time ]] || { echo "export_memory.sh: wants GNU time at /usr/bin/time" >&2; exit 2; }
cache=$build/bench-cache/export-memory-$rows
if [[ ! -f $cache/run.csv ]]; then
  rm -rf "$cache"
  mkdir -p "$cache/card"
  awk -v rows="$rows" 'BEGIN {
    srand(7)
    print "file,folder,time,label,p_animal,p_empty,p_deer,p_fox,p_boar,p_other,error"
    split("deer fox boar other", names, " ")
    for (i = 0; i < rows; i++) {
      folder = sprintf("cam%02d/DCIM/100MEDIA", i % 100)
      file = sprintf("%s/IMG_%07d.JPG", folder, i)
      t = 1780000000 + i * 7
      time = strftime("%Y-%m-%d %H:%M:%S", t, 1)
      if (i % 20 == 19) {
        printf "%s,%s,,,,,,,,,cannot decode: not a JPEG file\n", file, folder
        continue
      }
      a = rand(); e = 1 - a
      k = 1 + int(rand() * 4)
      label = a >= 0.5 ? names[k] : "empty"
      printf "%s,%s,%s,%s,%.4f,%.4f", file, folder, time, label, a, e
      for (c = 1; c <= 4; c++) printf ",%.4f", c == k ? a : 0
      printf ",\n"
    }
  }' >"$cache/run.csv"
  "$build/make_jpeg" -size 640x480 "$cache/pic.jpg"
  for ((f = 0; f < 100; f++)); do
    dir=$(printf '%s/card/cam%02d/DCIM/100MEDIA' "$cache" "$f")
    mkdir -p "$dir"
    cp "$cache/pic.jpg" "$(printf '%s/IMG_%07d.JPG' "$dir" "$f")"
  done
  printf 'folder,deploymentID,latitude,longitude,utcOffset\n' >"$cache/deployments.csv"
  for ((f = 0; f < 100; f++)); do
    printf 'cam%02d/DCIM/100MEDIA,cam%02d,50.81,4.35,+02:00\n' "$f" "$f" >>"$cache/deployments.csv"
  done
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
project=$(dirname "${BASH_SOURCE[0]}")/../tests/cli/export/camtrap/project.json

bytes=$(stat -c %s "$cache/run.csv")
peak() {  # peak NAME INPUT_BYTES COMMAND...: one row of the table for COMMAND
  local name=$1 input=$2 kib status=0
  shift 2
  /usr/bin/time -v -o "$out/time" "$@" >/dev/null 2>"$out/err" || status=$?
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out/time")
  printf '%-11s %9.1f MiB %6.2f x   status %d\n' "$name" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$kib" -v b="$input" 'BEGIN { print k * 1024 / b }')" "$status"
}
printf 'table: %d rows, %.1f MiB\n' "$rows" "$(awk -v b="$bytes" 'BEGIN { print b / 1048576 }')"
printf '%-11s %13s %8s  (merge reads the table twice: x both)\n' command "peak RSS" "x table"
E=$build/velt-export
peak summary "$bytes" "$E" summary "$cache/run.csv"
peak merge $((2 * bytes)) "$E" merge -o "$out/all.csv" a="$cache/run.csv" b="$cache/run.csv"
peak timelapse "$bytes" "$E" timelapse -o "$out/t.json" "$cache/run.csv"
peak camtrap-dp "$bytes" "$E" camtrap-dp -deployments "$cache/deployments.csv" -project "$project" \
  -o "$out/pkg" "$cache/run.csv"
peak html "$bytes" "$E" html -card "$cache/card" -o "$out/report" "$cache/run.csv"
peak folders "$bytes" "$E" folders -card "$cache/card" -to "$out/sorted" "$cache/run.csv"
