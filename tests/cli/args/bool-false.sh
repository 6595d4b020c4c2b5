velt -gpu=false card
