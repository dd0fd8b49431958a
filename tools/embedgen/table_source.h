#pragma once
#include <string>

#include "tools/embedgen/table_build.h"

namespace nalvio::embedgen {

// C++ source that defines nalvio::context::make_embedded_file_table() over
// constant arrays holding `table`.
std::string emit_table_source(const BuiltTable& table);

}  // namespace nalvio::embedgen
