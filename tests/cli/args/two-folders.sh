velt card card
