# Another tool's annotation files with permission bits of their own: the
# file that velt writes in place of each keeps its bits, and a new file gets
# 0644.
. "$(dirname "$0")/show.bash"
c=card/DCIM/100CAM
for i in 1 2 3; do
  printf '[{"Operator":"earlier"},[0,10,0,10,[{"certainty":50,"filter":"other","species":"wolf"}]]]' >$c/IMG_000$i.JPG.data
done
chmod 600 $c/IMG_0001.JPG.data
chmod 640 $c/IMG_0002.JPG.data
chmod 444 $c/IMG_0003.JPG.data
run
status=$?
tree card
show $c/IMG_0001.JPG.data $c/IMG_0004.JPG.data
exit $status
