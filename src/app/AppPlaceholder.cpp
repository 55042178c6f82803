// Replaced by the application logic.
