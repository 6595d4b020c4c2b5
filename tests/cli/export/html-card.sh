# A report of a card with animals, empty pictures, an unset clock and
# unreadable files: its files, then a second run that keeps every thumbnail.
mkdir card
cp -r bursts/DCIM card/
cp -r broken/DCIM/100CAM card/DCIM/102CAM
cp -r unset/DCIM/100CAM card/DCIM/103CAM
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 card >/dev/null 2>&1 || exit
velt-export html -model models/simple.onnx -j 2 -card card -o report velt_results.csv || exit
(cd report && find . -type f | LC_ALL=C sort)
velt-export html -model models/simple.onnx -card card -o report velt_results.csv
