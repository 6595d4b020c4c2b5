# Shell functions for the table cases, which source this file. The run's
# date, which names the per-folder tables, reads @TODAY@.
today=$(date +%F)

# tree FOLDER...: every entry below the folders, sorted byte-wise: its path,
# its type (f file, d folder, l link) and a link's target.
tree() {
  find "$@" -printf '%p %y %l\n' | LC_ALL=C sort | sed -e "s/_${today}\.csv/_@TODAY@.csv/g" -e 's/ $//'
}

# show FILE...: each file whole after a line "--- FILE".
show() {
  local f
  for f; do
    echo "--- ${f//_${today}.csv/_@TODAY@.csv}"
    cat "$f"
  done
}
