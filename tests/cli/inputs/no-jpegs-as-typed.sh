velt ./nojpg//
