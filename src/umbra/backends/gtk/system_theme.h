#pragma once
#include <optional>

#include "umbra/core/window_settings.h"

namespace umbra {

struct GtkState;

// Whether the desktop's current GTK theme is a dark one.
bool gtk_theme_is_dark();

// Applies a theme a window asked for; none leaves the system's choice.
void apply_theme(GtkState& state, const std::optional<Theme>& theme);

// Follows the desktop's light or dark setting from now on and tells every
// window when it changes: the portal's color-scheme when a portal answers,
// GTK's own settings otherwise. Started with the first window, so that a
// launch that only hands over never pays for it.
void watch_system_theme(GtkState& state);
void unwatch_system_theme(GtkState& state);

}  // namespace umbra
