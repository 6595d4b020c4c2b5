# A read-only run: the table goes to -o outside the card, and nothing is
# written beside the pictures.
. "$(dirname "$0")/show.bash"
velt -readonly -o run.csv -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 only
status=$?
ls
show run.csv
files only
exit $status
