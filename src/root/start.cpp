#include "root/start.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "cells.hpp"
#include "embedded/WINDOW_ICON.hpp"
#include "lib/util/store/store.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"
#include "platform/data_dir.hpp"
#include "platform/files.hpp"
#include "platform/gui/icon.hpp"
#include "platform/gui/toolkit.hpp"
#include "platform/gui/window.hpp"
#include "root/app.hpp"
#include "root/quit.hpp"
#include "ui/loop.hpp"
#include "ui/render.hpp"

namespace root {

void stop_start(std::string_view message) {
  platform::console::err_line(message);
  std::fflush(nullptr);
  std::exit(1);
}

int run_program(int argc, char** argv, const StartHooks& hooks) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // console lines appear as they happen
  // Without its file key the program can read no encrypted file it wrote: say so
  // once, first, with the key's path (the key itself is never shown).
  if (lib::util::E_KEY().empty()) platform::console::err_line(lib::util::E_KEY_error());
  if (!platform::gui::open_display(argc, argv)) stop_start("Failed to open the display");
  ui::mark_main_thread();

  // The window icon: the largest image of the program's ICO.
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(platform::gui::WINDOW_ICON.data()),
                         platform::gui::WINDOW_ICON.size());
  auto icon = platform::gui::decode_ico(bytes);
  GdkPixbuf* window_icon = icon ? platform::gui::make_window_icon(*icon) : nullptr;
  if (!window_icon) stop_start("Failed to load icon");

  // The menu bar: "Application" with the Quit item.
  platform::gui::MenuBar menu = platform::gui::build_menu_bar();

  // The per-user data directory, created with its parents, and shown. It
  // holds the configuration with the API key: for its owner only.
  auto data_dir = platform::user_data_dir("Brisklet");
  if (!data_dir) stop_start("Unable to determine project directories");
  if (auto made = platform::make_owner_folder(*data_dir); !made) stop_start(made.error());

  platform::console::out_line("Data directory: " + model::json::quote(platform::display(*data_dir)));

  // The default project, open and written into the data directory (which is
  // also the default project folder: a "Sample Assessment" with submissions stays).
  model::data::ProjectFile project;
  APP_PROJECT.set(project);
  lib::util::save_project_encrypt(*data_dir, project, true);

  // The start-up properties, read by the root component and the saves.
  if (!APP_DATA.set(model::data::AppProps{*data_dir})) stop_start("Failed to set app data");

  // The window with the root component; the main loop runs from here.
  platform::gui::WindowSettings settings;
  settings.title = "Vellora Brisklet";
  settings.width = 800;
  settings.height = 600;
  settings.icon = window_icon;
  settings.menu = menu;
  settings.web.storage_dir = *data_dir;
  if (hooks.window_settings) hooks.window_settings(settings);
  platform::gui::Window window(std::move(settings));
  ui::Renderer root(window.page(), ui::component(app));
  platform::gui::set_quit_handler(quit_or_ask);
  if (hooks.window_open) hooks.window_open(window);
  platform::gui::run_main_loop();
  return 0;
}

}  // namespace root
