# On a terminal the writing beside the images counts the files done on a
# line of its own, after every 20th and the last, moves it out of the way of
# a failure line and erases it before the summary line (a carriage return
# shows as <CR> here; the terminal ends each line with one too).
c=card/DCIM/100CAM
for i in $(seq 10 50); do cp $c/IMG_0001.JPG $c/IMG_00$i.JPG; done
mkdir $c/IMG_0030.JPG.data
script -qec "velt -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 -o run.csv card >/dev/null" /dev/null </dev/null |
  sed 's/\r/<CR>/g'
