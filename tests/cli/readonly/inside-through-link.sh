velt -readonly -o into/x.csv card
