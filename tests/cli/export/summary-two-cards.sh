# Two cards whose pictures have the same paths: one summary over both, each
# card's pictures under its table's name, so nothing mixes: twice the
# images, folders and events of one card.
velt -readonly -o one.csv -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 bursts >/dev/null 2>&1 || exit
velt -readonly -o two.csv -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 bursts2 >/dev/null 2>&1 || exit
velt-export summary -model models/simple.onnx north=one.csv two.csv
