# Tables the strict reader refuses although every cell is in velt's form (a
# byte order mark from a spreadsheet, a picture on two rows), tables larger
# than velt-export works on, alone or together (sparse files, refused
# before they are read), and a -threshold that no image can reach; the
# limit 1 itself is taken.
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 bursts >/dev/null 2>&1 || exit
printf '\xef\xbb\xbf' | cat - velt_results.csv >bom.csv
{ cat velt_results.csv; sed -n 3p velt_results.csv; } >twice.csv
cp velt_results.csv big.csv && truncate -s 257M big.csv
cp velt_results.csv half.csv && truncate -s 130M half.csv
for args in bom.csv twice.csv big.csv "a=half.csv b=half.csv" "-threshold 1.5 velt_results.csv"; do
  # shellcheck disable=SC2086
  velt-export summary -model models/simple.onnx $args
  echo "status $?"
done
velt-export summary -model models/simple.onnx -threshold 1 velt_results.csv | grep '^animal'
