# The number of the durable writer's temporary file differs between runs.
s/\.tmp[0-9][0-9]*/.tmpN/g
s|; the rows are kept in .*run[-0-9]*\.csv$|; the rows are kept in @KEPT@|
