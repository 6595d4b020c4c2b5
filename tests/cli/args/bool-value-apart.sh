velt -gpu false card
