#pragma once
// This process: its arguments, its own file, and starting other programs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace umbra::platform {

// The process's arguments as the system holds them, argv[0] included.
std::vector<std::string> process_arguments();

// Splits the system's argument block: arguments each ended by a NUL.
std::vector<std::string> split_argument_block(std::string_view block);

// The file this process was started from, resolved now; nothing when the
// system cannot say.
std::optional<std::string> resolved_own_executable();

// Like resolved_own_executable, but when it cannot be resolved a name that
// still reaches the running image.
std::string own_executable();

// A number for this process, unique among the running ones.
long process_id();

// Starts the program at path with argv (argv[0] included, as the program
// was started with it; path when empty) and this process's environment.
// Does not wait; a failure to start it is not reported.
void start_detached(const std::string& path, const std::vector<std::string>& argv);

// Starts argv[0], searched for on PATH, with argv; a file without a known
// binary format runs through the system shell. Does not wait and does not
// report failure.
void start_detached_searching(const std::vector<std::string>& argv);

}  // namespace umbra::platform
