velt -readonly -o card/DCIM/x.csv card
