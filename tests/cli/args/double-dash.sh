velt -- card
