#pragma once
#include "context/embedded/embedded_file_table.h"
#include "umbra/app/application_context.h"

namespace nalvio::context {

// Builds the application context in its fixed order: configuration, package
// information and icon; the permission catalogue; the grants and the
// command authority last. The file table moves in and is kept as it is.
umbra::Result<umbra::ApplicationContext> build_app_context(EmbeddedFileTable files);

}  // namespace nalvio::context
