#include "platform/gui/gtk_desktop.hpp"

#include <string>

#include "platform/gui/browser_url.hpp"

namespace platform::gui {

namespace {
// The choosers have no title. GTK names a window with no title after the
// program; an empty title leaves the name empty.
constexpr const char* kNoTitle = "";

// Runs a chooser modally and returns the chosen path.
std::optional<std::filesystem::path> run_chooser(GtkWidget* dialog) {
  std::optional<std::filesystem::path> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}
}  // namespace

std::optional<std::filesystem::path> GtkDesktop::pick_folder(const std::optional<std::filesystem::path>& start) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(kNoTitle, parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                  "_Cancel", GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start->c_str());
  return run_chooser(dialog);
}

std::optional<std::filesystem::path> GtkDesktop::pick_file(std::string_view filter_name, std::string_view extension) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(kNoTitle, parent_, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, std::string(filter_name).c_str());
  gtk_file_filter_add_pattern(filter, ("*." + std::string(extension)).c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // takes the filter
  return run_chooser(dialog);
}

Status GtkDesktop::open_default(std::string_view path_or_url) {
  std::string uri(path_or_url);
  if (!is_browser_url(uri)) {
    // A local file, given by its "file:" URI or by its path.
    const bool given_as_uri = uri.starts_with("file:");
    std::string path = uri;
    if (given_as_uri) {
      char* name = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
      if (!name) return Error{"Not a local file: " + uri};
      path = name;
      g_free(name);
    }
    // A path that names nothing must not reach a handler that might make it.
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(path), ec))
      return Error{"No such file or directory: " + path};
    if (!given_as_uri) {
      GFile* file = g_file_new_for_path(path.c_str());
      char* file_uri = g_file_get_uri(file);
      uri = file_uri;
      g_free(file_uri);
      g_object_unref(file);
    }
  }
  GdkDisplay* display = gdk_display_get_default();
  GdkAppLaunchContext* context = display ? gdk_display_get_app_launch_context(display) : nullptr;
  GError* error = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context), &error);
  if (context) g_object_unref(context);
  if (launched) return Ok{};
  Error failure{error ? error->message : "no default application"};
  if (error) g_error_free(error);
  return failure;
}

}  // namespace platform::gui
