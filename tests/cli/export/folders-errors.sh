# What folders refuses: a destination inside the card, a missing -to, a
# table row whose file leads out of the card.
mkdir card
cp -r bursts/DCIM card/
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 card >/dev/null 2>&1 || exit
velt-export folders -model models/simple.onnx -card card -to card/sorted velt_results.csv
echo "status $?"
velt-export folders -model models/simple.onnx -card card velt_results.csv 2>&1 | head -n 1
echo "status ${PIPESTATUS[0]}"
[[ ! -e card/sorted ]] || echo "card/sorted was made"
sed -E 's#^DCIM([/\\])100CAM[/\\]IMG_0001\.JPG,DCIM[/\\]100CAM,#..\1IMG_0001.JPG,..,#' velt_results.csv >escape.csv
velt-export folders -model models/simple.onnx -card card -to sorted escape.csv
echo "status $?"
[[ ! -e sorted ]] || echo "sorted was made"
