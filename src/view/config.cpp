/*
 * Builds the configuration screen and saves its one editable value. TabConfig copies the API key,
 * e-mail and stored folder out of APP_CONFIG on each render and provides a FolderText signal as
 * context; the folder input and the Browse button both set that signal. ConfigToolbar is rendered
 * as a child component and takes the same signal from context, so it only works beneath TabConfig.
 * The toolbar's Save passes the signal's current text to save_folder, which checks the path,
 * stores it in APP_CONFIG and then writes the encrypted config file. The storage fields only show
 * fixed sample text.
 */
#include "view/config.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cells.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/store/store.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "root/route.hpp"
#include "ui/router.hpp"
#include "ui/scope.hpp"
#include "view/common.hpp"
#include "view/toolbar.hpp"

namespace view::config {

using model::data::AppConfig;

namespace {

// Fixed sample values for the disabled storage fields and their hints; nothing here reads them
// from the config or stores them in it.
constexpr const char* kSampleEndpoint = "https://s3.ap-southeast-2.amazonaws.com";
constexpr const char* kSampleRegion = "ap-southeast-2";
constexpr const char* kKeyPlaceholder = "********";

// An empty classes string leaves the class attribute off entirely. TabConfig passes "" for the
// first label and "d-block" for the endpoint label, so neither gets the default "mt-2".
ui::Node label(const char* text, const char* classes = "mt-2 d-block") {
  return ui::el("b").attr_if(*classes != '\0', "class", classes).text(text);
}

ui::Node muted(const char* text) { return ui::el("p").attr("class", "muted").text(text); }

// The inputs are both readonly and disabled, and value is set as a property, so the text shown
// always comes from the program and cannot be edited.
ui::Node fixed_input(const char* id, const char* type, std::string value) {
  return ui::el("input")
      .attr("id", id)
      .attr("class", "form-control")
      .attr("type", type)
      .attr("readonly", "")
      .attr("disabled", "")
      .prop("value", std::move(value));
}

// The example goes on a second line after a <br>, prefixed with "Eg: ".
ui::Node muted_with_example(const char* text, std::string example) {
  return ui::el("p").attr("class", "muted").text(text).child(ui::el("br")).text("Eg: " + example);
}

}  // namespace

void save_folder(const std::string& folder) {
  std::error_code ec;
  // Using the error_code overload means status does not throw. A path that does not exist, or
  // whose status cannot be read (ec set), only raises a notice, and nothing is stored.
  if (!std::filesystem::exists(std::filesystem::status(folder, ec)) || ec) {
    lib::util::notify("danger", "Invalid Project Folder path");
    return;
  }
  auto* cell = APP_CONFIG.get();
  // Without a config cell there is nothing to update, so Save does nothing at all.
  if (!cell) return;
  AppConfig copy;
  {
    auto config = cell->write();
    config->project_folder = folder;
    copy = *config;
  }
  const auto* props = APP_DATA.get();
  // A missing APP_DATA ends the whole program with exit status 1. By this point the folder has
  // already been put into APP_CONFIG.
  if (!props) {
    platform::console::err_line("APP_DATA not initialized");
    std::exit(1);
  }
  // A failed file write only raises a warning; the folder stored in APP_CONFIG above stays in
  // place.
  if (!lib::util::save_config_encrypted(props->data_path, copy))
    lib::util::notify("warning", lib::util::CONFIG_NOT_SAVED);
  // The full config is logged after every accepted path, whether or not the file write succeeded.
  platform::console::out_line("Saving Config: " + model::json::console(copy));
}

ui::Node ConfigToolbar() {
  // A FolderText provider must exist above this component; TabConfig supplies one.
  auto folder = ui::use_context<FolderText>();
  namespace tb = view::toolbar;
  // Save uses peek to read the signal at click time without subscribing, so what is stored is
  // whatever was last typed or picked.
  return tb::bar({tb::group({
      tb::button({.title = "Back", .aria = "Back", .icon = "fa-solid fa-arrow-left", .label = "Back"})
          .on("click", [] { ui::navigator().push(Route(Route::AppMenu)); }),
      tb::button({.title = "Save", .aria = "Save", .icon = "fa-solid fa-floppy-disk", .label = "Save"})
          .on("click", [folder] { save_folder(folder.peek()); }),
  })});
}

ui::Node TabConfig() {
  // The key and e-mail go straight into the disabled inputs. The stored folder only seeds the
  // FolderText signal that the input, Browse and the toolbar's Save all share.
  const std::string api_key = config_text(&AppConfig::api_key);
  const std::string email = config_text(&AppConfig::user_email);
  const std::string stored_folder = config_text(&AppConfig::project_folder);
  auto folder = ui::use_context_provider([&] { return FolderText(stored_folder); });

  // The folder input writes every input event's value into the signal and takes its own value from
  // folder.read(), so a folder chosen with Browse becomes its text as well.
  return ui::fragment({
      ui::component(ConfigToolbar),
      ui::el("div")
          .attr("class", "container mt-4 mb-4")
          .attr("style", "margin-top: 70px !important;")
          .child(ui::el("h1").text("Application Configuration"))
          .child(label("API KEY", ""))
          .child(muted("This API key is used to authenticate your application with external services. Please ensure "
                       "that you keep it secure and do not share it with unauthorized parties."))
          .child(fixed_input("api_key", "password", api_key))
          .child(label("EMAIL"))
          .child(muted("This email address is associated with your user account. Its tied to your Vellora account."))
          .child(fixed_input("user_email", "text", email))
          .child(label("PROJECT FOLDER"))
          .child(muted("This is the directory where your projects and related files are stored locally on your "
                       "machine."))
          .child(ui::el("div")
                     .attr("style", "display:flex; gap:8px; align-items:center; width:100%;")
                     .child(ui::el("input")
                                .attr("id", "project_folder")
                                .attr("class", "form-control")
                                .attr("type", "text")
                                .attr("style", "flex:1;")
                                .prop("value", folder.read())
                                .on("input", [folder](const ui::Event& e) { folder.set(e.value); }))
                     .child(ui::el("button")
                                .attr("class", "btn btn-secondary")
                                .on("click",
                                    [folder] {
                                      // The picker opens with no start folder. A cancelled dialog
                                      // returns nothing and leaves the text unchanged; a chosen
                                      // path is turned into text by platform::display before it is
                                      // stored.
                                      auto picked = platform::desktop().pick_folder(std::nullopt);
                                      if (picked) folder.set(platform::display(*picked));
                                    })
                                .text("Browse")))
          .child(ui::el("hr"))
          .child(ui::el("h1").text("S3 Storage Support"))
          .child(label("END POINT", "d-block"))
          .child(muted_with_example("This is the URL of the S3-compatible storage service endpoint you are using.",
                                    kSampleEndpoint))
          .child(fixed_input("s3_end_point", "text", kSampleEndpoint))
          .child(label("REGION"))
          .child(muted_with_example("This is the geographical region where your S3-compatible storage service is "
                                    "hosted.",
                                    kSampleRegion))
          .child(fixed_input("s3_region", "text", kSampleRegion))
          .child(label("ACCESS KEY"))
          .child(muted("This is the access key ID used to authenticate with your S3-compatible storage service."))
          .child(fixed_input("s3_access_key", "password", kKeyPlaceholder))
          .child(label("SECRET KEY"))
          .child(muted("This is the secret access key used in conjunction with the access key ID to authenticate "
                       "with your S3-compatible storage service."))
          .child(fixed_input("s3_secret_key", "password", kKeyPlaceholder)),
  });
}

}  // namespace view::config
