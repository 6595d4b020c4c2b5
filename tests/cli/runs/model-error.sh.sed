# The runtime logs the failure itself, stamped with the time of day.
s/^\x1b\[1;31m[0-9-]* [0-9:.]* \[E:onnxruntime:/\x1b[1;31m@LOGTIME@ [E:onnxruntime:/
