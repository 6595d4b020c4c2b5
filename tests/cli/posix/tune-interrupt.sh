# Ctrl-C while velt-tune measures on pictures it made: it ends at once with
# the status of an interrupted program and leaves none of its pictures in
# the temporary folder.
mkdir scratch
: >err
set -m  # a job of its own, so that the interrupt is not ignored
TMPDIR=$PWD/scratch velt-tune -model models/simple.onnx -size 320x240 -seconds 60 >line 2>err &
pid=$!
for ((i = 0; i < 300; i++)); do
  grep -qs '^velt-tune: 1/3 ' err && break
  sleep 0.1
done
grep -c '^velt-tune: .* 8 made pictures of 320x240' err
ls scratch | grep -c '^velt-tune-'
kill -INT $pid
wait $pid
echo "status $?"
tail -n 1 err
ls -A scratch
