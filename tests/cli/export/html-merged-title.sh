# A report over a merged table, made from the folder that holds the cards
# (-card .), is titled by the names of the tables merged, not ".".
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 -o north.csv bursts >/dev/null 2>&1 || exit
mkdir cards && mv bursts cards/north && cp -r bursts2 cards/south && cp north.csv south.csv
velt-export merge -model models/simple.onnx -o all.csv north.csv south.csv || exit
cd cards && velt-export html -model ../models/simple.onnx -j 1 -card . -o ../report ../all.csv || exit
grep -o '<title>[^<]*</title>' ../report/index.html
grep -o 'velt report: [^<]*' ../report/index.html
