// Screens come here.
