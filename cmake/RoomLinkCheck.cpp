// Nothing of its own: each room-link check is a shared object made of one room's whole library.
