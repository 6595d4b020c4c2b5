# The model fails on the second picture: the run fails with the runtime's
# message and writes no file at all.
. "$(dirname "$0")/show.bash"
velt -model models/fail_bright.onnx -j 1 -b 1 -s 1 -t 1 bright
status=$?
ls
files bright
exit $status
