/*
 * Builds the dialog shown when no web view runtime is found, with the link set apart from the text
 * before and after it.
 */
#include "umbra/app/missing_runtime_dialog.h"

namespace umbra {

MissingRuntimeDialog missing_runtime_dialog() {
  MissingRuntimeDialog d;
  d.title = "Error";
  d.text_before_link =
      "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from ";
  d.link = kWebViewRuntimeDownloadUrl;
  d.text_after_link =
      "\n\nYou may have it installed on another user account, but it is not available for this "
      "one.\n";
  return d;
}

}  // namespace umbra
