#include "umbra/backends/gtk/system_theme.h"

#include <gtk/gtk.h>

#include <string>

namespace umbra {

bool gtk_theme_is_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  char* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  std::string theme = name ? name : "";
  g_free(name);
  // Dark variants are named "<theme>-dark" (Adwaita-dark, Arc-Dark, ...).
  for (auto& c : theme) c = static_cast<char>(g_ascii_tolower(c));
  bool dark_name = theme.size() >= 5 && theme.compare(theme.size() - 5, 5, "-dark") == 0;
  return prefer_dark || dark_name;
}

void apply_theme(const std::optional<Theme>& theme) {
  if (!theme) return;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-application-prefer-dark-theme", *theme == Theme::Dark, nullptr);
}

}  // namespace umbra
