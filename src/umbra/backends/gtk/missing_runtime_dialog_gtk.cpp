#include "umbra/backends/gtk/missing_runtime_dialog_gtk.h"

#include <gtk/gtk.h>

namespace umbra {
namespace {

using OpenLink = std::function<void(const std::string&)>;

gboolean on_activate_link(GtkLabel*, const char* uri, gpointer data) {
  (*static_cast<const OpenLink*>(data))(uri);
  return TRUE;  // handled: GTK must neither open it again nor close anything
}

GtkLabel* first_label(GtkWidget* container) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(container));
  GtkLabel* found = nullptr;
  for (GList* l = children; l && !found; l = l->next)
    if (GTK_IS_LABEL(l->data)) found = GTK_LABEL(l->data);
  g_list_free(children);
  return found;
}

}  // namespace

void run_missing_runtime_dialog(const MissingRuntimeDialog& dialog, const OpenLink& open_link,
                                GtkWidget** showing) {
  GtkWidget* box =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, nullptr);
  gtk_window_set_title(GTK_WINDOW(box), dialog.title.c_str());
  // GTK 3.24 draws no picture for an error message unless one is given.
  GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show(icon);
  char* markup = g_markup_printf_escaped("%s<a href=\"%s\">%s</a>%s",
                                         dialog.text_before_link.c_str(), dialog.link.c_str(),
                                         dialog.link.c_str(), dialog.text_after_link.c_str());
  gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(box), markup);
  g_free(markup);
  if (GtkLabel* label = first_label(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))))
    g_signal_connect(label, "activate-link", G_CALLBACK(on_activate_link),
                     const_cast<OpenLink*>(&open_link));
  // Return answers the button, not the link, whichever widget GTK would focus first.
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK))
    gtk_widget_grab_focus(ok);
  *showing = box;
  gtk_dialog_run(GTK_DIALOG(box));  // Escape, OK and the window's close all end it
  *showing = nullptr;
  gtk_widget_destroy(box);
}

}  // namespace umbra
