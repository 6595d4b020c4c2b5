# Failures after a usable command line: "velt-tune: " and the cause, status 1.
lib=./$(ls fake_ort_old.*)
while read -r args; do
  echo "velt-tune $args"
  # shellcheck disable=SC2086
  velt-tune $args -seconds 1 2>err
  echo "status $?"
  grep "^velt-tune: " err | tail -n 1
done <<LINES
-card nothere
-card empty
-card card -model models/missing.onnx
-card card -model models/no_members.onnx
-card card -model models/wrong_classes.onnx
-card card -model models/simple.onnx -lib $lib
LINES
