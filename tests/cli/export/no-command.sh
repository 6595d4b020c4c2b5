# Without a command: the program's usage, status 2.
velt-export
