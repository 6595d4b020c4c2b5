# Unusable command lines: the parser's line (if any) above the usage, status
# 2; the usage itself is the help case's.
for line in "-x" "---card c" "-card" "-seconds ten" "-seconds 0" "-size 1920" "-size 0x10" "card" "-card card extra"; do
  echo "velt-tune $line"
  # shellcheck disable=SC2086
  velt-tune $line 2>err
  echo "status $?"
  head -n 2 err
done
