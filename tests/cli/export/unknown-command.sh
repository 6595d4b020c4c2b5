# A command that does not exist: named, then the program's usage, status 2.
velt-export export velt_results.csv
