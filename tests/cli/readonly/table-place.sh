# A table that could not be written fails the run before the model is
# loaded, with the error that writing it would give, and leaves no file.
printf 'earlier\n' >other/old.csv
velt -o nodir/sub/x.csv card
echo "status $?"
velt -o "" card
echo "status $?"
velt -o other card
echo "status $?"
# The folder of an earlier table must still take a new file; the earlier
# table itself is left alone.
velt -readonly -o other/old.csv -model missing.onnx card
echo "status $?"
find . \( -type f -printf '%p %s bytes\n' \) -o -printf '%p %y\n' | LC_ALL=C sort
