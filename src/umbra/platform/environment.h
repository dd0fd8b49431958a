#pragma once
// What the process is started with: its environment, its user, its folder.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace umbra::platform {

// A user of this machine, as the system numbers them.
using UserId = std::uint32_t;

// The variable's value; nothing when it is not set or empty.
std::optional<std::string> environment_variable(std::string_view name);
// The same as the C library holds it: null when not set; valid until the
// environment is changed.
const char* environment_entry(const char* name);
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;

// The user this process acts for (its effective user).
UserId current_user();

// The home folder the user database gives for uid, when it names an absolute one.
std::optional<std::string> user_database_home(UserId uid);

// The process's working folder; empty when it cannot be determined
// (removed, too long).
std::string working_directory();

}  // namespace umbra::platform
