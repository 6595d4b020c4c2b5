# The table never replaces what the run is made of: the model, its
# description, the runtime library or velt itself, by its own name, through
# a link or by a hard link, with -readonly or without; each is refused
# before anything is loaded and stays as it was.
src=$(cd "$(dirname "$0")/../../.." && pwd -P)
mkdir inst
cp "$src/testdata/models/simple.onnx" inst/velt.onnx
cp "$src/testdata/models/simple.json" inst/velt.json
printf 'not a library' >inst/runtime.so
ln inst/velt.json other/hard.json
ln -s ../inst/runtime.so other/lib-link.so
for o in inst/velt.onnx inst/velt.json other/hard.json inst/runtime.so other/lib-link.so; do
  velt -readonly -model inst/velt.onnx -lib inst/runtime.so -o "$o" card
  echo "status $?"
done
velt -model inst/velt.onnx -lib inst/runtime.so -o inst/velt.onnx card
echo "status $?"
cmp inst/velt.onnx "$src/testdata/models/simple.onnx" && cmp inst/velt.json "$src/testdata/models/simple.json" &&
  cat inst/runtime.so
