#pragma once
#include <optional>

#include "umbra/core/window_settings.h"

namespace umbra {

// Whether the desktop's current GTK theme is a dark one.
bool gtk_theme_is_dark();

// Applies a theme an application asked for; none leaves the system's choice.
void apply_theme(const std::optional<Theme>& theme);

}  // namespace umbra
