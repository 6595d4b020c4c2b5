# A card with animals, empty pictures and unreadable files sorted into label
# folders: the layout, then a second run that skips every picture, and a
# changed copy that is kept and reported.
mkdir card
cp -r bursts/DCIM card/
cp -r broken/DCIM/100CAM card/DCIM/102CAM
velt -readonly -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 card >/dev/null 2>&1 || exit
velt-export folders -model models/simple.onnx -j 2 -card card -to sorted velt_results.csv || exit
(cd sorted && find . -type f | LC_ALL=C sort)
velt-export folders -model models/simple.onnx -card card -to sorted velt_results.csv || exit
printf 'changed' >sorted/deer/DCIM/100CAM/IMG_0002.JPG
velt-export folders -model models/simple.onnx -card card -to sorted velt_results.csv 2>&1
