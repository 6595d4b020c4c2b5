# Shell functions for the run cases, which source this file: they print what
# a run left on disk. The run's date, which names the per-folder tables,
# reads @TODAY@.
today=$(date +%F)

# files FOLDER...: every file below the folders, sorted byte-wise.
files() {
  find "$@" -type f | LC_ALL=C sort | sed "s/_${today}\.csv\$/_@TODAY@.csv/"
}

# show FILE...: each file whole after a line "--- FILE"; a file that does not
# end with a line break is followed by one and the line "(no line break at
# the end)".
show() {
  local f
  for f; do
    echo "--- ${f//_${today}.csv/_@TODAY@.csv}"
    cat "$f"
    if [[ -s $f && $(tail -c 1 "$f") != "" ]]; then
      printf '\n(no line break at the end)\n'
    fi
  done
}
