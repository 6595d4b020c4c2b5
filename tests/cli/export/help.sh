# velt-export -h lists the commands, one line each.
velt-export -h
