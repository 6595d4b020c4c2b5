velt -readonly -o card/x.csv -o out.csv card
