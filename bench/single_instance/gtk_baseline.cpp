// Loads what the shell loads, initialises GTK and ends: what any launch costs
// before it can decide anything.
#include <gtk/gtk.h>

int main(int argc, char** argv) { return gtk_init_check(&argc, &argv) ? 0 : 1; }
