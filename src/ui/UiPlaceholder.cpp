// Replaced by the window layouts.
