velt -h
