# Unusable command lines: the parser's line and the command's usage, status 2
# each time; no file is read or written.
for args in "-threshold high t.csv" "-x t.csv" "-o" "" "a.csv b.csv"; do
  echo "== timelapse $args"
  # shellcheck disable=SC2086
  velt-export timelapse $args 2>&1
  echo "status $?"
done
echo "== summary"
velt-export summary 2>&1
echo "status $?"
echo "== merge without -o"
velt-export merge a.csv 2>&1
echo "status $?"
ls
