# Shell functions for the cases here, which source this file. The run's
# date, which names the per-folder tables, reads @TODAY@.
today=$(date +%F)

# run [velt options]: velt over the card with the settings of every case.
run() { velt -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 -o run.csv "$@" card; }

# tree FOLDER...: every entry below the folders, hidden ones included, sorted
# byte-wise, with its type and permission bits (find's %M) and, for a link,
# where it leads.
tree() {
  find "$@" -mindepth 1 \( -type l -printf '%M %p -> %l\n' \) -o -printf '%M %p\n' |
    LC_ALL=C sort -k 2 | sed "s/_${today}\.csv/_@TODAY@.csv/"
}

# show FILE...: each file whole after a line "--- FILE"; a file that does not
# end with a line break is followed by one.
show() {
  local f
  for f; do
    echo "--- $f"
    cat "$f"
    [[ -s $f && $(tail -c 1 "$f") != "" ]] && echo
  done
  return 0
}

# names FOLDER...: every entry below the folders, hidden ones included,
# sorted byte-wise; for file systems whose permission bits mean nothing.
names() {
  find "$@" -mindepth 1 | LC_ALL=C sort | sed "s/_${today}\.csv/_@TODAY@.csv/"
}
