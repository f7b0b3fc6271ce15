// What the sound sources read of modules not built yet: nothing is left.
