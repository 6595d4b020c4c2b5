velt --help
