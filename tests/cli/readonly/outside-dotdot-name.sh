velt -readonly -o ..x.csv card
