velt -readonly -o out.csv -o card/x.csv card
