cd card/DCIM && velt -readonly -o x.csv ..
