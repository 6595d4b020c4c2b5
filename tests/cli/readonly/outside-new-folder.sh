velt -readonly -o later/x.csv card
