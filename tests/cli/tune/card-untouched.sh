# velt-tune on a card leaves it as it was, name for name and byte for byte
# with its times; the line it prints is a velt command line that stays
# within the processors, and it runs (read-only, the table elsewhere).

# Every entry: name, type, permission bits, modification time, size; then
# the SHA-256 of every file.
snapshot() {
  (cd card && find . -printf '%p %y %M %T@ %s\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
snapshot >before
velt-tune -card card -model models/simple.onnx -seconds 2 >line 2>err
echo "velt-tune: status $?"
snapshot >after
if cmp -s before after; then echo "card unchanged"; else diff before after; fi

pattern='^(velt -model models/simple.onnx -j ([0-9]+) -t ([0-9]+) -s ([0-9]+) -b ([0-9]+) card): about [0-9]+ img/s here; the defaults give about [0-9]+$'
if [[ $(<line) =~ $pattern ]]; then
  echo "the line reads as a velt command"
  cores=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
  used=$((BASH_REMATCH[2] + BASH_REMATCH[4] * BASH_REMATCH[3]))
  if ((used <= cores)); then echo "within the processors"; else echo "$used processors of $cores"; fi
  command=${BASH_REMATCH[1]}
  eval "velt -readonly -o table.csv ${command#velt }" >out 2>velt.err
  echo "velt: status $?"
  grep -c '^DCIM' table.csv
else
  echo "not a velt command:"
  cat line err
fi
snapshot >after
if cmp -s before after; then echo "card unchanged"; else diff before after; fi
