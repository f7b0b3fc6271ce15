# The 8 x 30 binoculars: eight times magnification.
mag 8
