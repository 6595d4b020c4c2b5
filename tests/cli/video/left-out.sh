# Without -video the clips are not classified, and the summary says so.
velt -readonly -o out.csv -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 card
