# Under the annotation files' names: a link to a file off the card, a FIFO,
# a folder and a link to a device. None is read (the FIFO would block a
# reader for ever, the device never ends) nor replaced, and each is one
# failure of its own; the file off the card is untouched.
. "$(dirname "$0")/show.bash"
c=card/DCIM/100CAM
printf '[{"Operator":"outside"}]' >outside.data
ln -s ../../../outside.data $c/IMG_0001.JPG.data
mkfifo $c/IMG_0002.JPG.data
mkdir $c/IMG_0003.JPG.data
ln -s /dev/zero $c/IMG_0004.JPG.data
# A run that waits on the FIFO ends here, after a minute.
timeout 60 velt -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 -o run.csv card >/dev/null
status=$?
tree card
show outside.data
exit $status
