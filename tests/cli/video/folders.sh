# folders copies clips as it copies pictures: into their label's folder,
# verified, one larger than any picture may be (512 MiB) as well, and on a
# new threshold an earlier copy moves to the clip's new label.
velt -readonly -video -o r.csv -model models/simple.onnx -j 1 -b 1 -s 1 -t 1 card >/dev/null 2>&1 || exit
# CLIP0001.MP4 made a sparse 513 MiB after the run; its row stays.
truncate -s 513M card/DCIM/100CAM/CLIP0001.MP4 || exit
velt-export folders -model models/simple.onnx -card card -to sorted r.csv || exit
(cd sorted && find . -type f | LC_ALL=C sort)
cmp card/DCIM/100CAM/CLIP0001.MP4 sorted/deer/DCIM/100CAM/CLIP0001.MP4 || exit
# At 0.2 the dark AVI (and picture) is a deer too.
velt-export folders -model models/simple.onnx -threshold 0.2 -card card -to sorted r.csv || exit
(cd sorted && find . -type f | LC_ALL=C sort)
cmp card/DCIM/100CAM/CLIP0002.AVI sorted/deer/DCIM/100CAM/CLIP0002.AVI
