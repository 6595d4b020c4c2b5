# A command's flags in velt's own usage layout; the -model default is
# velt.onnx beside the program, as velt's.
velt-export timelapse -h
