velt card/DCIM/IMG_0001.JPG
