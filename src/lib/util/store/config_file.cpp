// The configuration file "config.vxc".
#include <system_error>

#include "cells.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/store/sealed.hpp"
#include "lib/util/store/store.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace lib::util {

using model::data::AppConfig;
using platform::console::err_line;

// Returns false on any failure before the rename, so the previous config.vxc stays. The folder,
// serializing, sealing, temp-write and rename steps each print their own reason first.
bool save_config_encrypted(const std::filesystem::path& dir, std::optional<AppConfig> config) {
  const auto target = dir / "config.vxc";
  // The folder and the file hold the API key: for their owner only.
  if (auto made = platform::make_owner_folder(dir); !made) {
    err_line("Error creating config directory: " + made.error());
    notify("warning", "Error creating config directory");
    return false;
  }

  // Without a configuration, the all-default AppConfig is written, which is how
  // load_config_encrypted creates its blank file.
  AppConfig cfg = config ? std::move(*config) : AppConfig{};
  // An empty project folder takes the data path, and the same value goes into the live APP_CONFIG
  // cell, so the running settings and the saved file agree.
  if (const auto* props = APP_DATA.get(); props && cfg.project_folder.empty()) {
    cfg.project_folder = platform::display(props->data_path);
    if (auto* cell = APP_CONFIG.get()) cell->write()->project_folder = cfg.project_folder;
  }

  auto json = model::json::write_pretty(cfg);
  if (!json) {
    err_line("Error serializing config: " + json.error());
    return false;
  }
  auto sealed = store::seal(store::bytes_of(*json));
  if (!sealed) return false;

  std::string error;
  // The temporary sibling is config.tmp, created owner-only; that access passes to config.vxc
  // through the rename.
  switch (store::write_through(std::filesystem::path(target).replace_extension("tmp"), target, *sealed, error,
                               platform::Access::OwnerOnly)) {
    case store::Written::TempFailed:
      err_line("Error writing encrypted config file: " + error);
      return false;
    case store::Written::RenameFailed:
      err_line("Error renaming temp config file: " + error);
      return false;
    case store::Written::Ok:
      break;
  }
  notify("success", "Configuration <b>" + store::notice_path(target) + "</b> saved successfully");
  return true;
}

std::optional<AppConfig> load_config_encrypted(const std::filesystem::path& dir) {
  const auto target = dir / "config.vxc";
  auto content = platform::read_file(target);
  if (content.failure) {
    // Only a missing file triggers the blank save; any other read error returns nothing and leaves
    // the file alone. Even after the blank save, the caller gets nothing rather than the defaults.
    if (content.failure->code == std::errc::no_such_file_or_directory) {
      err_line("Encrypted config not found. Creating a blank one at: " +
               model::json::quote(platform::display(target)));
      save_config_encrypted(dir, std::nullopt);
      return std::nullopt;
    }
    err_line("Error reading config file: " + content.failure->message);
    return std::nullopt;
  }
  // unseal prints its own line for a file that is too short or fails to decrypt.
  auto plain = store::unseal(content.bytes, "Config file too short to contain nonce");
  // Swapping with a temporary frees the buffer now rather than at the end of the function.
  std::string().swap(content.bytes);  // the ciphertext is done with
  if (!plain) return std::nullopt;
  // The decrypted bytes are viewed in place as text for the JSON reader, not copied.
  auto cfg = model::json::read<AppConfig>(
      std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  if (!cfg) {
    err_line("Error parsing decrypted config JSON: " + cfg.error());
    return std::nullopt;
  }
  return std::move(*cfg);
}

}  // namespace lib::util
