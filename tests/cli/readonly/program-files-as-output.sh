# The table never replaces what the run is made of: the model, its
# description, the runtime library or velt itself, by its own name, through
# a link or by a hard link, with -readonly or without; each is refused
# before anything is loaded and stays as it was.
velt_bin=$(dirname "$(command -v velt)")
mkdir inst
cp "$velt_bin/velt.onnx" "$velt_bin/velt.json" inst/
printf 'not a library' >inst/runtime.so
ln inst/velt.json other/hard.json
ln -s ../inst/runtime.so other/lib-link.so
for o in inst/velt.onnx inst/velt.json other/hard.json inst/runtime.so other/lib-link.so; do
  velt -readonly -model inst/velt.onnx -lib inst/runtime.so -o "$o" card
  echo "status $?"
done
velt -model inst/velt.onnx -lib inst/runtime.so -o inst/velt.onnx card
echo "status $?"
cmp inst/velt.onnx "$velt_bin/velt.onnx" && cmp inst/velt.json "$velt_bin/velt.json" && cat inst/runtime.so
