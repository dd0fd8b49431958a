#include <exception>
#include <variant>

#include "umbra/acl/command_authority.h"
#include "umbra/app/app_handle.h"
#include "umbra/app/manager.h"
#include "umbra/bridge/bridge.h"
#include "umbra/bridge/ipc_call.h"
#include "umbra/bridge/json_text.h"
#include "umbra/core/app_origin.h"

namespace umbra {
namespace {

// Compares without an early exit, so the answer time says nothing about how
// much of a guessed key was right.
bool same_key(std::string_view sent, std::string_view key) {
  if (sent.size() != key.size() || key.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(sent[i] ^ key[i]);
  return diff == 0;
}

std::string not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// Runs a facility's command (on a worker). Answers exactly once, whatever
// the facility does.
void run_facility_command(Manager& manager, WindowId window, std::uint64_t page,
                          const std::string& label, const std::string& facility,
                          const std::string& command, Json args, const IpcResponder& respond) {
  bool answered = false;
  auto answer = [&](bool ok, std::string payload) {
    answered = true;
    respond(ok, std::move(payload));
  };
  try {
    Facility* f = manager.facility(facility);
    if (!f) return answer(false, not_found(command));
    AppHandle app(manager);
    Invocation call{app, command, std::move(args), Caller{window, label, label, page},
                    manager.resources(window)};
    std::optional<Result<Json>> result = f->invoke(call);
    if (!result) return answer(false, not_found(command));
    if (!*result) return answer(false, result->error().message);
    answer(true, json_text(result->value()));
  } catch (const std::exception& e) {
    if (!answered) answer(false, e.what());
  } catch (...) {
    if (!answered) answer(false, "command failed");
  }
}

void dispatch_on_worker(Manager& manager, WindowId window, std::uint64_t page,
                        const IpcMessage& message, const IpcResponder& respond) {
  Result<IpcCall> call = parse_ipc_call(message.body);
  if (!call) return respond(false, call.error().message);
  // Only pages the framework initialised know the key; nothing else is looked at before it.
  if (!same_key(call->key, manager.command_key())) return respond(false, "invalid command key");

  // What the page says about itself counts for nothing: the origin is the
  // platform's report of the sending frame, the labels are the manager's.
  const Origin origin = classify_origin(message.frame_url, manager.context().config.origin);
  const std::string label = manager.window_label(window).value_or("");
  const auto& authority = manager.context().authority;
  if (!authority) return respond(false, refusal_message(call->cmd));

  Decision decision = authority->resolve(call->cmd, CallSite{label, label, origin});
  if (auto* refused = std::get_if<Refused>(&decision))
    return respond(false, std::move(refused->message));
  if (auto* own = std::get_if<AppCommand>(&decision)) return respond(false, not_found(own->name));
  if (std::holds_alternative<ChannelData>(decision)) {
    std::string_view rest = kChannelDataCommand.substr(kPluginPrefix.size());
    std::size_t bar = rest.find('|');
    return run_facility_command(manager, window, page, label, std::string(rest.substr(0, bar)),
                                std::string(rest.substr(bar + 1)), std::move(call->args), respond);
  }
  const auto& plugin = std::get<PluginCall>(decision);
  run_facility_command(manager, window, page, label, plugin.facility, plugin.command,
                       std::move(call->args), respond);
}

}  // namespace

// Everything, parsing included, runs on a worker: a large or slow call
// never holds up the main thread. The page is read here, on the main thread,
// in the order the backend reports messages and page loads: a call that
// arrives before its page is replaced counts as that page's.
void dispatch_ipc(Manager& manager, WindowId window, IpcMessage message, IpcResponder respond) {
  const std::uint64_t page = manager.page_loads().current(window);
  manager.workers().spawn(
      [&manager, window, page, message = std::move(message), respond = std::move(respond)] {
        try {
          dispatch_on_worker(manager, window, page, message, respond);
        } catch (...) {
          // Only allocation can fail here; the call still gets its answer.
          respond(false, "command failed");
        }
      });
}

}  // namespace umbra
