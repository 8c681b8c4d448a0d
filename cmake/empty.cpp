// Lets a library whose folders are still empty build.
