velt -readonly -o "$PWD/card/x.csv" card
