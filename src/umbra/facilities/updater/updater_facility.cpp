/*
 * Provides the updater facility: commands to check for an update, download it, install it or do
 * both, plus one that reports the bundle type. initialize must run before any command, because it
 * fills the settings, target, product name and transport policy that the commands read. A
 * successful check stores the Update in the resource table and returns its id. download adds the
 * verified bytes as a second resource, and install takes both ids. Installing passes the bytes to
 * prepare_installer, runs exit cleanup, starts the installer through the launcher and ends the
 * process.
 */
#include "umbra/facilities/updater/updater_facility.h"

#include "umbra/app/app_handle.h"
#include "umbra/core/bundle_marker.h"
#include "umbra/facilities/updater/update_check.h"
#include "umbra/facilities/updater/update_download.h"
#include "umbra/facilities/updater/updater_args.h"
#include "umbra/facilities/updater/updater_settings.h"

namespace umbra {
namespace {

using namespace updater;

// Downloaded and verified bytes, kept for a later "install".
struct DownloadedBytes : Resource {
  explicit DownloadedBytes(ByteBuffer b) : bytes(std::move(b)) {}
  ByteBuffer bytes;
};

Error unknown_resource(std::uint32_t rid) {
  return make_error("resource id " + std::to_string(rid) + " is invalid");
}

class UpdaterFacility final : public Facility {
 public:
  // A default launcher is filled in, so hand_off can always call it.
  explicit UpdaterFacility(UpdaterOptions options) : options_(std::move(options)) {
    if (!options_.launcher) options_.launcher = launch_detached;
  }

  std::string_view name() const override { return "updater"; }

  Status initialize(AppHandle& app, const Json& entry) override {
    auto settings = read_updater_settings(entry);
    if (!settings) return settings.error();
    settings_ = std::move(*settings);
    // The running version and product name come from the app's package info.
    target_.current_version = app.package_info().version;
    target_.bundle_type = std::string(bundle_type());
    product_name_ = app.package_info().name;
    policy_.allow_plain_http = settings_.insecure_transport;
    policy_.accept_invalid_certs = settings_.accept_invalid_certs;
    policy_.accept_invalid_hostnames = settings_.accept_invalid_hostnames;
    policy_.ca_file = options_.ca_file;
    // The stall limit is replaced only when the options give one; otherwise the policy's own value
    // stays.
    if (options_.stall_limit) policy_.stall_limit = *options_.stall_limit;
    return ok_status();
  }

  std::span<const Command> commands() const override { return commands_; }

 private:
  Result<Json> check(Invocation& call) {
    CheckOptions options;
    auto headers = read_headers(call);
    if (!headers) return headers.error();
    options.headers = std::move(*headers);
    auto timeout = read_timeout(call);
    if (!timeout) return timeout.error();
    options.timeout = *timeout;
    auto proxy = optional_string_arg(call, "proxy");
    if (!proxy) return proxy.error();
    options.proxy = std::move(*proxy);
    auto target = optional_string_arg(call, "target");
    if (!target) return target.error();
    options.target = std::move(*target);
    auto downgrades = optional_flag_arg(call, "allowDowngrades");
    if (!downgrades) return downgrades.error();
    options.allow_downgrades = *downgrades;
    // The app's stop token lets shutdown cancel the check's transfers.
    options.stop = call.app.stop_token();

    // The transfer waits on the network: quick work gets another thread meanwhile.
    auto slow = call.app.slow_section();
    auto update = check_for_update(settings_.endpoints, target_, options, policy_);
    if (!update) return update.error();
    // A null answer means there is no update, and nothing is added to the resources.
    if (!*update) return Json(nullptr);
    // The shared Update stays in the table, so later download and install calls find it by this
    // id.
    std::uint32_t rid = call.resources.add(*update);
    return update_metadata(**update, rid);
  }

  // Download and verification, shared by "download" and "download_and_install".
  Result<ByteBuffer> fetch_verified(Invocation& call, const Update& update) {
    // onEvent is checked first, so no transfer starts without a channel for progress.
    if (!call.args.is_object() || !call.args.contains("onEvent"))
      return make_error("missing required argument `onEvent`");
    auto channel = call.app.make_channel(call.caller, call.args["onEvent"]);
    if (!channel) return channel.error();
    DownloadOptions options;
    auto headers = read_headers(call);
    if (!headers) return headers.error();
    options.headers = std::move(*headers);
    auto timeout = read_timeout(call);
    if (!timeout) return timeout.error();
    options.timeout = *timeout;
    options.stop = call.app.stop_token();

    // Captured by reference in the callback; it outlives the download_verified_update call that
    // uses it.
    const Channel& progress = *channel;
    // slow is held until return, so it covers the whole download and verification.
    auto slow = call.app.slow_section();
    return download_verified_update(
        update.download_url, options, policy_, [&](const Json& m) { progress.send(m); },
        settings_.pubkey, update.signature);
  }

  Result<std::shared_ptr<Update>> held_update(Invocation& call, const char* key) {
    auto rid = read_rid(call, key);
    if (!rid) return rid.error();
    auto update = call.resources.get<Update>(*rid);
    // A failed lookup is reported as an invalid resource id.
    if (!update) return unknown_resource(*rid);
    return update;
  }

  Result<Json> download(Invocation& call) {
    auto update = held_update(call, "rid");
    if (!update) return update.error();
    auto bytes = fetch_verified(call, **update);
    if (!bytes) return bytes.error();
    // The verified bytes move into a new resource whose id a later install takes.
    return Json(call.resources.add(std::make_shared<DownloadedBytes>(std::move(*bytes))));
  }

  Result<Json> download_and_install(Invocation& call) {
    auto update = held_update(call, "rid");
    if (!update) return update.error();
    auto bytes = fetch_verified(call, **update);
    if (!bytes) return bytes.error();
    // Here the bytes get no resource and live only as long as this call.
    return hand_off(call.app, **update, bytes->bytes());
  }

  Result<Json> install(Invocation& call) {
    auto update = held_update(call, "updateRid");
    if (!update) return update.error();
    // Two ids: the Update supplies the version, and the bytes resource supplies the installer.
    auto rid = read_rid(call, "bytesRid");
    if (!rid) return rid.error();
    auto bytes = call.resources.get<DownloadedBytes>(*rid);
    if (!bytes) return unknown_resource(*rid);
    return hand_off(call.app, **update, bytes->bytes.bytes());
  }

  // Returns only on failure: on success the installer runs and this process ends.
  Result<Json> hand_off(AppHandle& app, const Update& update, std::span<const std::uint8_t> bytes) {
    HandoffSettings hs;
    hs.product_name = product_name_;
    hs.install_mode = settings_.install_mode;
    hs.installer_args = settings_.installer_args;
    const auto& args = app.args();
    // Everything after the first program argument is passed on to the installer settings.
    if (!args.empty()) hs.program_args.assign(args.begin() + 1, args.end());
    hs.temp_root = user_temp_folder();
    auto launch = prepare_installer(bytes, update.version.to_string(), hs);
    if (!launch) return launch.error();
    // Exit cleanup runs before the installer is launched, and exit_now follows at once with status
    // 0.
    app.run_exit_cleanup();
    options_.launcher(*launch);
    app.exit_now(0);
  }

  UpdaterOptions options_;
  UpdaterSettings settings_;
  UpdaterTarget target_;
  std::string product_name_;
  TransportPolicy policy_;
  // Each handler lambda binds to this instance.
  std::vector<Command> commands_ = {
      {"check", [this](Invocation& call) { return check(call); }},
      {"download", [this](Invocation& call) { return download(call); }},
      {"download_and_install", [this](Invocation& call) { return download_and_install(call); }},
      {"install", [this](Invocation& call) { return install(call); }},
      // Native only: no grant reaches it from a page.
      {"bundle_type", [](Invocation&) -> Result<Json> { return Json(std::string(bundle_type())); }},
  };
};

}  // namespace

std::unique_ptr<Facility> make_updater_facility(UpdaterOptions options) {
  return std::make_unique<UpdaterFacility>(std::move(options));
}

}  // namespace umbra
