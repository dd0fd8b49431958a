#pragma once
// Path text operations with POSIX semantics ("/" separates, a leading "/"
// makes a path absolute). Pure: nothing here touches the file system.
#include <string>
#include <string_view>
#include <vector>

namespace umbra::posix_path {

bool is_absolute(std::string_view path);
// "." and empty components removed, ".." applied; "" becomes ".", and ".."
// above the root stays at the root. No trailing "/" except for the root itself.
std::string normalize(std::string_view path);
// The last component, without trailing "/"; "/" for the root, "" for "".
// A given suffix is removed unless it is the whole name.
std::string basename(std::string_view path, std::string_view suffix = {});
// Everything before the last component: "." for a bare name, "/" at the root.
std::string dirname(std::string_view path);
// The last component's extension with its dot (".gz" of "a.tar.gz"); "" when
// the name has no dot after its first character.
std::string extname(std::string_view path);
// The non-empty parts joined with "/" and normalised; "." when none.
std::string join(const std::vector<std::string>& parts);
// Applied from `cwd` left to right: an absolute part starts afresh.
std::string resolve(std::string_view cwd, const std::vector<std::string>& parts);

}  // namespace umbra::posix_path
