velt-tune -h
