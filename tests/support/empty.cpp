// Keeps the support library non-empty before it has doubles of its own.
