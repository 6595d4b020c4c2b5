velt nojpg
