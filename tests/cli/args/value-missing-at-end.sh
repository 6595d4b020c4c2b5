velt -o
