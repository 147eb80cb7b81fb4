#include "lib/util/bridge/dispatch.hpp"

#include <iostream>
#include <optional>
#include <string>

#include "cells.hpp"
#include "lib/util/actions.hpp"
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

namespace {

// Reads the method's payload record into out; false after reporting a failure.
template <class P>
bool read_payload_into(PageMessage& out, std::string_view message, std::string_view label) {
  auto payload = payload_or_report<P>(message, label);
  if (!payload) return false;
  out.payload = std::move(*payload);
  return true;
}

}  // namespace

std::optional<PageMessage> read_page_message(std::string_view message) {
  auto incoming = model::json::read<Incoming>(message);
  if (!incoming) {
    std::cerr << "Valid Syscall: " << incoming.error() << std::endl;
    return std::nullopt;
  }
  print_incoming(message, *incoming);
  PageMessage out{std::move(incoming->method_name), std::monostate{}};
  const std::string& m = out.method;
  bool read = true;
  if (m == "save_email") read = read_payload_into<EmailPayload>(out, message, "Valid Email Payload");
  else if (m == "save_api_key") read = read_payload_into<APIKeyPayload>(out, message, "Valid API Key Payload");
  else if (m == "do_open_project") read = read_payload_into<PathPayload>(out, message, "Valid path Payload");
  else if (m == "do_delete_local") read = read_payload_into<DeletePayload>(out, message, "Valid delete Payload");
  else if (m == "do_save_name") read = read_payload_into<SavePayload>(out, message, "Valid save Payload");
  else if (m == "do_manual") read = read_payload_into<ManualPayload>(out, message, "");
  if (!read) return std::nullopt;
  return out;
}

void handle_ipc_message(std::string_view text) {
  auto message = read_page_message(text);
  if (!message) return;
  const std::string& method = message->method;
  auto& payload = message->payload;

  if (method == "save_email") {
    auto& email = std::get<EmailPayload>(payload).email;
    if (change_config([&](model::data::AppConfig& c) { c.user_email = email; }))
      print_line("Saving email: " + email);
  } else if (method == "save_api_key") {
    auto& key = std::get<APIKeyPayload>(payload).api_key;
    if (!change_config([&](model::data::AppConfig& c) { c.api_key = key; })) return;
    print_line("Saving API KEY: " + std::string(API_KEY_MASK));
    ui::find_context<ui::Signal<model::data::SigApiKeyValue>>().set({key});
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
    call_open_project(std::get<PathPayload>(payload).path);
  } else if (method == "do_delete_local") {
    call_delete_local(std::move(std::get<DeletePayload>(payload).sid));
  } else if (method == "do_save_name") {
    auto& save = std::get<SavePayload>(payload);
    auto list = ui::find_context<SubmissionsSignal>();
    ui::spawn(call_save(std::move(save.sid), std::move(save.name), list));
  } else if (method == "do_manual") {
    auto list = ui::find_context<SubmissionsSignal>();
    ui::spawn(call_manual(std::move(std::get<ManualPayload>(payload).sid), list));
  } else {
    print_line("Unknown IPC method: " + method);
  }
}

}  // namespace lib::util
