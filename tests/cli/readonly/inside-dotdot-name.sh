velt -readonly -o card/..results.csv card
