velt card
