/*
 * Writes and reads the texts that a relay exchanges with native code.
 */
#include "umbra/app/page_transport.h"

#include "umbra/core/json.h"

namespace umbra {

std::string relay_text(std::string_view frame_url, std::string_view body) {
  std::string text;
  text.reserve(frame_url.size() + 1 + body.size());
  text.append(frame_url).append(1, kRelaySeparator).append(body);
  return text;
}

std::optional<IpcMessage> split_relay_text(std::string_view text) {
  const std::size_t cut = text.find(kRelaySeparator);
  if (cut == std::string_view::npos) return std::nullopt;
  // Only the first line feed splits the text, so the body may hold line feeds; the IpcMessage
  // takes the body first, then the address.
  return IpcMessage{std::string(text.substr(cut + 1)), std::string(text.substr(0, cut))};
}

std::string relay_answer(bool ok, const std::string& payload) {
  Json answer = Json::object();
  answer["ok"] = ok;
  answer["payload"] = payload;
  // Invalid UTF-8 in the payload is replaced rather than raising an exception.
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace umbra
