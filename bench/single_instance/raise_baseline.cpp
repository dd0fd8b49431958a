// The floor a raise is measured against: a plain GTK window that hides on a
// close request and presents itself on SIGUSR1, nothing else.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "raise-baseline");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  g_unix_signal_add(
      SIGUSR1,
      [](gpointer w) -> gboolean {
        gtk_widget_show(GTK_WIDGET(w));
        gtk_window_present(GTK_WINDOW(w));
        return G_SOURCE_CONTINUE;
      },
      window);
  g_unix_signal_add(
      SIGTERM,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_widget_show(window);
  gtk_main();
  return 0;
}
