velt -readonly -o other/x.csv card
