# Another tool's annotation file keeps the value of each of its numbers when
# velt adds its segment: those whose shortest form would change them come
# back as they were written, the others in the shortest form.
. "$(dirname "$0")/show.bash"
d=only/DCIM/100CAM/IMG_0001.JPG.data
printf '%s' '[{"Operator":"tracker","ids":[12345678901234567891,-9223372036854775809,123456789012345678901234567890.5,1e-400],"plain":[0.10,1.0,1E2,5e-324]},[1,2,3,4,[{"species":"owl","certainty":50,"track":{"id":12345678901234567891,"score":0.1}}]]]' >$d
velt -model models/simple.onnx -j 1 only
status=$?
show $d only/DCIM/100CAM/IMG_0002.JPG.data
exit $status
