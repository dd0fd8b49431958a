/*
 * Assembles the application context from the compiled-in configuration, package information and
 * icon, then the command authority built from the permission catalogue, and last the file table
 * behind a shared pointer. The first step that fails returns its error, and the partly filled
 * context is discarded.
 */
#include "context/build_app_context.h"

#include "context/config/default_window_icon.h"
#include "context/config/nalvio_config.h"
#include "context/permissions/build_command_authority.h"
#include "context/permissions/nalvio_permission_catalogue.h"

namespace nalvio::context {

umbra::Result<umbra::ApplicationContext> build_app_context(EmbeddedFileTable files) {
  umbra::ApplicationContext ctx;
  auto config = make_app_config();
  if (!config) return config.error();
  ctx.config = std::move(*config);
  auto package = make_package_info();
  if (!package) return package.error();
  ctx.package_info = std::move(*package);
  ctx.default_window_icon = default_window_icon();

  auto authority = build_command_authority(build_permission_catalogue());
  if (!authority) return authority.error();
  ctx.authority = std::make_shared<const umbra::CommandAuthority>(std::move(*authority));
  ctx.assets = std::make_shared<EmbeddedFileTable>(files);
  return ctx;
}

}  // namespace nalvio::context
