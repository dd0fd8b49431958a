/*
 * A plain record of window options with framework defaults, and a template visitor that hands each
 * field to a callback by name. visit_window_settings deduces S, so the same walk serves a mutable
 * record (to fill it in) and a const one (to read it). The callback must accept every field type
 * used here: std::string, bool, double, the three enums, Position and std::optional of several of
 * these. The visitor has to be kept in step with the struct by hand; the compiler does not check
 * that every member is listed.
 */
#pragma once
// A window's configuration, field by field in the framework's order. The
// defaults are the framework's; an application changes only what it needs.
#include <optional>
#include <string>

namespace umbra {

// Chosen per window through the optional theme field below; having no value there is a separate
// state from either enumerator.
enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };

// Used for trafficLightPosition; the defaulted == compares x, then y.
struct Position {
  double x = 0;
  double y = 0;
  bool operator==(const Position&) const = default;
};

// An aggregate with no constructor logic, so each default below is just the member initializer and
// a caller changes only what it needs.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // a page of the application's own origin
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  // x and y are optional, so "no position given" is distinct from an explicit 0.
  std::optional<double> x;
  std::optional<double> y;
  // Width and height always have a value, unlike the optional minimum and maximum bounds below.
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  // An optional bool is three-way: unset, true or false.
  std::optional<bool> preventOverflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "umbra app";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> windowClassname;
  std::optional<Theme> theme;  // none: follow the system
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  std::optional<Position> trafficLightPosition;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  std::optional<std::string> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  // Like preventOverflow and backgroundThrottling, unset here is a third state next to true and
  // false.
  std::optional<bool> devtools;
  std::optional<std::string> backgroundColor;
  std::optional<bool> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::string> dataDirectory;
  std::optional<std::string> dataStoreIdentifier;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
  std::optional<std::string> activityName;
  std::optional<std::string> createdByActivityName;
  std::optional<std::string> requestedBySceneIdentifier;
  bool generalAutofillEnabled = true;
};

// Calls f(name, field) for every field in declaration order, so that tools
// and tests see the record as the framework defines it.
template <class S, class F>
void visit_window_settings(S& s, F&& f) {
  // Each name string is the member's own spelling, and the calls follow declaration order. A new
  // member needs its own line here at the matching position, or visitors will never see it.
  f("label", s.label);
  f("create", s.create);
  f("url", s.url);
  f("userAgent", s.userAgent);
  f("dragDropEnabled", s.dragDropEnabled);
  f("center", s.center);
  f("x", s.x);
  f("y", s.y);
  f("width", s.width);
  f("height", s.height);
  f("minWidth", s.minWidth);
  f("minHeight", s.minHeight);
  f("maxWidth", s.maxWidth);
  f("maxHeight", s.maxHeight);
  f("preventOverflow", s.preventOverflow);
  f("resizable", s.resizable);
  f("maximizable", s.maximizable);
  f("minimizable", s.minimizable);
  f("closable", s.closable);
  f("title", s.title);
  f("fullscreen", s.fullscreen);
  f("focus", s.focus);
  f("focusable", s.focusable);
  f("transparent", s.transparent);
  f("maximized", s.maximized);
  f("visible", s.visible);
  f("decorations", s.decorations);
  f("alwaysOnBottom", s.alwaysOnBottom);
  f("alwaysOnTop", s.alwaysOnTop);
  f("visibleOnAllWorkspaces", s.visibleOnAllWorkspaces);
  f("contentProtected", s.contentProtected);
  f("skipTaskbar", s.skipTaskbar);
  f("windowClassname", s.windowClassname);
  f("theme", s.theme);
  f("titleBarStyle", s.titleBarStyle);
  f("trafficLightPosition", s.trafficLightPosition);
  f("hiddenTitle", s.hiddenTitle);
  f("acceptFirstMouse", s.acceptFirstMouse);
  f("tabbingIdentifier", s.tabbingIdentifier);
  f("additionalBrowserArgs", s.additionalBrowserArgs);
  f("shadow", s.shadow);
  f("windowEffects", s.windowEffects);
  f("incognito", s.incognito);
  f("parent", s.parent);
  f("proxyUrl", s.proxyUrl);
  f("zoomHotkeysEnabled", s.zoomHotkeysEnabled);
  f("browserExtensionsEnabled", s.browserExtensionsEnabled);
  f("useHttpsScheme", s.useHttpsScheme);
  f("devtools", s.devtools);
  f("backgroundColor", s.backgroundColor);
  f("backgroundThrottling", s.backgroundThrottling);
  f("javascriptDisabled", s.javascriptDisabled);
  f("allowLinkPreview", s.allowLinkPreview);
  f("disableInputAccessoryView", s.disableInputAccessoryView);
  f("dataDirectory", s.dataDirectory);
  f("dataStoreIdentifier", s.dataStoreIdentifier);
  f("scrollBarStyle", s.scrollBarStyle);
  f("activityName", s.activityName);
  f("createdByActivityName", s.createdByActivityName);
  f("requestedBySceneIdentifier", s.requestedBySceneIdentifier);
  f("generalAutofillEnabled", s.generalAutofillEnabled);
}

}  // namespace umbra
