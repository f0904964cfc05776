// Intentionally empty: keeps the library valid while it has no sources of its own.
