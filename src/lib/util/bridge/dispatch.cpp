#include "lib/util/bridge/dispatch.hpp"

#include <optional>
#include <string>

#include "cells.hpp"
#include "lib/util/actions.hpp"
#include "lib/util/bridge/mask.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/open_project.hpp"
#include "lib/util/save_project.hpp"
#include "lib/util/store/store.hpp"
#include "lib/util/unsaved.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"
#include "root/route.hpp"
#include "ui/router.hpp"
#include "ui/scope.hpp"

namespace lib::util {

namespace {

using platform::console::out_line;

// The data directory that every configuration save goes to.
std::filesystem::path data_dir() {
  auto* props = APP_DATA.get();
  return props ? props->data_path : std::filesystem::path();
}

// Sets one field of the configuration and saves a copy of the whole, with the
// write lock released before the save; a save that did not write shows the
// "warning" not_saved. False when there is no configuration yet.
template <class Change>
bool change_config(Change change, std::string_view not_saved = CONFIG_NOT_SAVED) {
  auto* cell = APP_CONFIG.get();
  if (!cell) return false;
  model::data::AppConfig copy;
  {
    auto config = cell->write();
    change(*config);
    copy = *config;
  }
  if (!save_config_encrypted(data_dir(), std::move(copy))) notify("warning", not_saved);
  return true;
}

// ---- the methods ----------------------------------------------------------

void save_email(PagePayload& payload) {
  auto& email = std::get<EmailPayload>(payload).email;
  if (change_config([&](model::data::AppConfig& c) { c.user_email = email; })) out_line("Saving email: " + email);
}

void save_api_key(PagePayload& payload) {
  auto& key = std::get<APIKeyPayload>(payload).api_key;
  if (!change_config([&](model::data::AppConfig& c) { c.api_key = key; })) return;
  out_line("Saving API KEY: " + std::string(API_KEY_MASK));
  ui::find_context<ui::Signal<model::data::SigApiKeyValue>>().set({key});
}

void navigate_main(PagePayload&) { ui::navigator().push(Route(Route::AppMenu)); }

void do_logout(PagePayload&) {
  // The key left in the file would sign the next person at this computer in.
  if (!change_config([](model::data::AppConfig& c) { c.api_key.clear(); },
                     "Logged out, but the API key could not be removed from this computer."))
    return;
  ui::find_context<ui::Signal<model::data::SigApiKeyValue>>().set({std::string()});
  ui::navigator().push(Route(Route::LoginForm));
  out_line("Logged out, API key cleared.");
}

void do_save_project(PagePayload&) {
  out_line("do_save_project called");
  out_line("call_save_project called");
  auto* config = APP_CONFIG.get();
  if (!config) return;
  std::string folder = config->read()->project_folder;
  auto done = save_open_project(
      folder, /*encrypt=*/false, [](model::data::ProjectFile& p) { p.is_ref_saved = true; },
      ui::find_context<ui::Signal<model::data::SigRefSaved>>());
  // Nothing written (no free name, or a folder gone or not writable): the
  // reference is not confirmed and stays open.
  if (done.saved && !done.written) APP_PROJECT.get()->write()->is_ref_saved = false;
}

void do_save_project_ok(PagePayload&) { out_line("SAVE PROJECT > OK"); }

void do_back_project(PagePayload&) {
  out_line("do_back_project called");
  if (auto* project = APP_PROJECT.get()) project->write()->is_ref_saved = false;
  ui::find_context<ui::Signal<model::data::SigClassPicked>>().set({false});
  ui::find_context<ui::Signal<model::data::SigRefSaved>>().set({false});
  ui::navigator().push(Route(Route::AppMenu));
}

void do_open_project(PagePayload& payload) { call_open_project(std::get<PathPayload>(payload).path); }

void do_delete_local(PagePayload& payload) { call_delete_local(std::move(std::get<DeletePayload>(payload).sid)); }

void do_save_name(PagePayload& payload) {
  auto& save = std::get<SavePayload>(payload);
  auto list = ui::find_context<SubmissionsSignal>();
  if (!lists_sid(list.peek(), save.sid)) return;  // removed since the dialog showed
  ui::spawn(call_save(std::move(save.sid), std::move(save.name), list));
}

void do_manual(PagePayload& payload) {
  auto list = ui::find_context<SubmissionsSignal>();
  auto& sid = std::get<ManualPayload>(payload).sid;
  if (!lists_sid(list.peek(), sid)) return;  // removed since the dialog showed
  ui::spawn(under_way(call_manual(std::move(sid), list)));
}

// ---- the table ------------------------------------------------------------

// Reads the captured payload as the record P.
template <class P>
platform::Expected<PagePayload> read_as(const model::json::Captured& payload) {
  auto read = payload.read<P>();
  if (!read) return platform::Error{read.error()};
  return PagePayload{std::move(*read)};
}

struct Method {
  std::string_view name;
  // Reads the payload record; nullptr for the methods that take none.
  platform::Expected<PagePayload> (*read)(const model::json::Captured&);
  // Printed before ": " and the reading error; empty: the reading error alone.
  std::string_view failure;
  void (*run)(PagePayload&);
};

constexpr Method kMethods[] = {
    {"save_email", read_as<EmailPayload>, "Valid Email Payload", save_email},
    {"save_api_key", read_as<APIKeyPayload>, "Valid API Key Payload", save_api_key},
    {"navigate_main", nullptr, {}, navigate_main},
    {"do_logout", nullptr, {}, do_logout},
    {"do_save_project", nullptr, {}, do_save_project},
    {"do_save_project_ok", nullptr, {}, do_save_project_ok},
    {"do_back_project", nullptr, {}, do_back_project},
    {"do_open_project", read_as<PathPayload>, "Valid path Payload", do_open_project},
    {"do_delete_local", read_as<DeletePayload>, "Valid delete Payload", do_delete_local},
    {"do_save_name", read_as<SavePayload>, "Valid save Payload", do_save_name},
    {"do_manual", read_as<ManualPayload>, {}, do_manual},
};

const Method* find_method(std::string_view name) {
  for (const Method& m : kMethods)
    if (m.name == name) return &m;
  return nullptr;
}

// "Incoming " and the record as read, the key's places masked; the next
// console text continues the line.
struct ShownIncoming {
  std::string method_name;
  nlohmann::json payload;
};
constexpr auto describe(model::json::Tag<ShownIncoming>) {
  using model::json::field;
  return model::json::record<ShownIncoming>("Incoming", field("method_name", &ShownIncoming::method_name),
                                            field("payload", &ShownIncoming::payload));
}

void print_incoming(const Incoming& incoming) {
  ShownIncoming shown{incoming.method_name, masked_payload(incoming.method_name, incoming.payload.value())};
  platform::console::out("Incoming " + model::json::console(shown));
}

}  // namespace

std::optional<PageMessage> read_page_message(std::string_view message) {
  auto incoming = model::json::read<Incoming>(message);
  if (!incoming) {
    platform::console::err_line("Valid Syscall: " + incoming.error());
    return std::nullopt;
  }
  print_incoming(*incoming);
  PageMessage out{std::move(incoming->method_name), std::monostate{}};
  const Method* method = find_method(out.method);
  if (!method || !method->read) return out;
  auto payload = method->read(incoming->payload);
  if (!payload) {
    std::string label = method->failure.empty() ? std::string() : std::string(method->failure) + ": ";
    platform::console::err_line(label + payload.error());
    return std::nullopt;
  }
  out.payload = std::move(*payload);
  return out;
}

void handle_ipc_message(std::string_view text) {
  auto message = read_page_message(text);
  if (!message) return;
  const Method* method = find_method(message->method);
  if (!method) {
    out_line("Unknown IPC method: " + message->method);
    return;
  }
  method->run(message->payload);
}

}  // namespace lib::util
