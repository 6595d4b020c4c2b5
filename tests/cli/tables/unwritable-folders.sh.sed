# The number of the durable writer's temporary file differs between runs.
s/\.tmp[0-9][0-9]*/.tmpN/g
# The run's date names the tables.
s/_[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\.csv/_@TODAY@.csv/g
