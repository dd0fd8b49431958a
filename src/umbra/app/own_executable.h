#pragma once
// Starting this program again.
#include <string>
#include <vector>

namespace umbra {

// The file this process was started from, resolved now. Later, once an
// update has put a new file in its place, /proc/self/exe still names the old
// image, so the path is taken while it is still the right one.
std::string resolve_own_executable();

// Starts the program at path with argv (argv[0] included, as the program
// was started with it) and this process's environment. Does not wait;
// a failure to start it is not reported.
void start_detached(const std::string& path, const std::vector<std::string>& argv);

}  // namespace umbra
