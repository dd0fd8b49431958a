/*
 * Finds or makes the WebKit web context for a window's storage and proxy, cached in state.contexts
 * under a key built from both. When the storage folders cannot be made, the window falls back to
 * ephemeral storage.
 */
#include "umbra/backends/gtk/web_context.h"

#include <unistd.h>

#include "umbra/app/storage_paths.h"
#include "umbra/backends/gtk/app_scheme.h"

namespace umbra {

WebKitWebContext* web_context_for(GtkState& state, const WindowSettings& settings,
                                  const WebViewSetup& webview) {
  const std::string proxy = settings.proxyUrl.value_or("");
  bool ephemeral = settings.incognito || !webview.keep_storage;
  if (!ephemeral) {
    // The program runs all the same; the user learns why nothing is kept.
    Status made = make_storage_folders({webview.data_dir, webview.cache_dir}, ::geteuid());
    if (!made) report_storage_unavailable(made.error());
    ephemeral = !made;
  }
  // Windows share a context only when mode, folders and proxy all match; two incognito windows
  // with no proxy, for example, get the same key and one context.
  const std::string key =
      ephemeral ? "incognito\n" + proxy
                : "persistent\n" + webview.data_dir + "\n" + webview.cache_dir + "\n" + proxy;
  if (auto it = state.contexts.find(key); it != state.contexts.end()) return it->second;

  WebKitWebsiteDataManager* data = nullptr;
  if (ephemeral) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    // Empty folders leave WebKit's own defaults under the XDG folders.
    data = webkit_website_data_manager_new(
        "base-data-directory", webview.data_dir.empty() ? nullptr : webview.data_dir.c_str(),
        "base-cache-directory", webview.cache_dir.empty() ? nullptr : webview.cache_dir.c_str(),
        nullptr);
  }
  if (!proxy.empty()) {
    // The settings are freed once they have been handed to the data manager.
    WebKitNetworkProxySettings* p = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           p);
    webkit_network_proxy_settings_free(p);
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // Only this function's reference to the manager is dropped; the context made from it keeps using
  // it.
  g_object_unref(data);
  register_app_scheme(state, context, webview.origin.scheme);
  state.contexts.emplace(key, context);
  return context;
}

}  // namespace umbra
