# Anything unexpected ends the run as a failed run, with a message and
# status 1, even when it happens in one of the run's threads: here the
# process may not hold the buffer of a batch of 1200 frames (1.0 GiB).
mkdir -p card/DCIM && make_jpeg -gray 128 card/DCIM/IMG_0001.JPG
ulimit -v 1000000
velt -b 1200 -j 1 -s 1 -t 1 -readonly -o ../x.csv card
