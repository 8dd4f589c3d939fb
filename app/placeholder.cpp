// Main program.
