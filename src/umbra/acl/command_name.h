#pragma once
// Command names as the page sends them: "plugin:" + facility + "|" + command for
// facility commands; a name without the prefix is the application's own.
#include <string_view>

namespace umbra {

inline constexpr std::string_view kPluginPrefix = "plugin:";
// The app facility's command that reports the framework's own version.
inline constexpr std::string_view kFrameworkVersionCommand = "umbra_version";

// The framework's own command by which a page fetches the queued data of a
// channel (the update's progress). Answered without a grant check.
inline constexpr std::string_view kChannelDataCommand = "plugin:__umbra|fetch_channel_data";

}  // namespace umbra
