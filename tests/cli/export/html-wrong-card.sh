# A -card that holds none of the table's pictures (here the card's DCIM
# folder, a level too deep) is refused before anything is written; the
# right card makes a report.
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 bursts >/dev/null 2>&1 || exit
velt-export html -model models/simple.onnx -card bursts/DCIM -o report velt_results.csv
echo "status $?"
[[ -e report ]] && echo "report written"
velt-export html -model models/simple.onnx -j 1 -card bursts -o report velt_results.csv
