# Two tables merged into one, paths under each table's name; the merged
# table reads back as any other, and its summary is that of the two.
velt -readonly -o one.csv -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 bursts >/dev/null 2>&1 || exit
velt -readonly -o two.csv -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 broken >/dev/null 2>&1 || exit
velt-export merge -model models/simple.onnx -o all.csv north=one.csv south=two.csv || exit
cat all.csv
velt-export summary -model models/simple.onnx all.csv
