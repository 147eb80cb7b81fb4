#include "lib/util/bridge/dispatch.hpp"

#include <iostream>
#include <optional>
#include <string>

#include "cells.hpp"
#include "lib/util/actions.hpp"
#include "lib/util/bridge/messages.hpp"
#include "lib/util/bridge/runner.hpp"
#include "lib/util/open_project.hpp"
#include "lib/util/store/store.hpp"
#include "model/json.hpp"
#include "ui/router.hpp"
#include "ui/scope.hpp"

namespace lib::util {

namespace {

// The method's payload record, or nothing after reporting "<label>: <error>".
template <class P>
std::optional<P> payload_or_report(std::string_view message, std::string_view label) {
  auto read = read_payload<P>(message);
  if (!read) {
    if (!label.empty()) std::cerr << label << ": ";
    std::cerr << read.error() << std::endl;
    return std::nullopt;
  }
  return std::move(*read);
}

void print_line(std::string_view text) { std::cout << text << std::endl; }

// The data directory that every configuration save goes to.
std::filesystem::path data_dir() {
  auto* props = APP_DATA.get();
  return props ? props->data_path : std::filesystem::path();
}

// Sets one field of the configuration and saves a copy of the whole, with the
// write lock released before the save. False when there is no configuration yet.
template <class Change>
bool change_config(Change change) {
  auto* cell = APP_CONFIG.get();
  if (!cell) return false;
  model::data::AppConfig copy;
  {
    auto config = cell->write();
    change(*config);
    copy = *config;
  }
  save_config_encrypted(data_dir(), std::move(copy));
  return true;
}

void save_project_reference() {
  print_line("do_save_project called");
  print_line("call_save_project called");
  auto* config = APP_CONFIG.get();
  if (!config) return;
  std::string folder = config->read()->project_folder;
  print_line("Modify values " + model::json::quote(folder));
  auto* project = APP_PROJECT.get();
  if (!project) return;
  project->write()->is_ref_saved = true;
  print_line("Before Extract");
  {
    // Held from the copy to the signal, so no one changes the project meanwhile.
    auto open = project->read();
    print_line("Extracting Project " + model::json::console(*open));
    save_project_encrypt(folder, *open, /*encrypt=*/false);
    print_line("Project Saved");
    ui::find_context<ui::Signal<model::data::SigRefSaved>>().set({true});
  }
}

void back_to_menu() {
  print_line("do_back_project called");
  if (auto* project = APP_PROJECT.get()) project->write()->is_ref_saved = false;
  ui::find_context<ui::Signal<model::data::SigClassPicked>>().set({false});
  ui::find_context<ui::Signal<model::data::SigRefSaved>>().set({false});
  ui::navigator().push("/tab_menu");
}

// "Incoming " and the message as its record, with any API key masked.
void print_incoming(std::string_view message, const Incoming& incoming) {
  auto shown = model::json::read<Incoming>(masked_message(message));
  std::cout << "Incoming " << model::json::console(shown ? *shown : incoming) << std::flush;
}

}  // namespace

void handle_ipc_message(std::string_view message) {
  auto incoming = model::json::read<Incoming>(message);
  if (!incoming) {
    std::cerr << "Valid Syscall: " << incoming.error() << std::endl;
    return;
  }
  print_incoming(message, *incoming);
  const std::string& method = incoming->method_name;

  if (method == "save_email") {
    auto payload = payload_or_report<EmailPayload>(message, "Valid Email Payload");
    if (!payload) return;
    if (change_config([&](model::data::AppConfig& c) { c.user_email = payload->email; }))
      print_line("Saving email: " + payload->email);
  } else if (method == "save_api_key") {
    auto payload = payload_or_report<APIKeyPayload>(message, "Valid API Key Payload");
    if (!payload) return;
    if (!change_config([&](model::data::AppConfig& c) { c.api_key = payload->api_key; })) return;
    print_line("Saving API KEY: " + std::string(API_KEY_MASK));
    ui::find_context<ui::Signal<model::data::SigApiKeyValue>>().set({payload->api_key});
  } else if (method == "navigate_main") {
    ui::navigator().push("/tab_menu");
  } else if (method == "do_logout") {
    if (!change_config([](model::data::AppConfig& c) { c.api_key.clear(); })) return;
    ui::find_context<ui::Signal<model::data::SigApiKeyValue>>().set({std::string()});
    ui::navigator().push("/");
    print_line("Logged out, API key cleared.");
  } else if (method == "do_save_project") {
    save_project_reference();
  } else if (method == "do_save_project_ok") {
    print_line("SAVE PROJECT > OK");
  } else if (method == "do_back_project") {
    back_to_menu();
  } else if (method == "do_open_project") {
    auto payload = payload_or_report<PathPayload>(message, "Valid path Payload");
    if (!payload) return;
    call_open_project(payload->path);
  } else if (method == "do_delete_local") {
    auto payload = payload_or_report<DeletePayload>(message, "Valid delete Payload");
    if (!payload) return;
    call_delete_local(std::move(payload->sid));
  } else if (method == "do_save_name") {
    auto payload = payload_or_report<SavePayload>(message, "Valid save Payload");
    if (!payload) return;
    auto list = ui::find_context<SubmissionsSignal>();
    ui::spawn(call_save(std::move(payload->sid), std::move(payload->name), list));
  } else if (method == "do_manual") {
    auto payload = payload_or_report<ManualPayload>(message, "");
    if (!payload) return;
    auto list = ui::find_context<SubmissionsSignal>();
    ui::spawn(call_manual(std::move(payload->sid), list));
  } else {
    print_line("Unknown IPC method: " + method);
  }
}

}  // namespace lib::util
