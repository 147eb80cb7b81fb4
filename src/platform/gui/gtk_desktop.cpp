#include "platform/gui/gtk_desktop.hpp"

#include <cstdio>
#include <string>

namespace platform::gui {

namespace {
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
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Select folder", parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                  "_Cancel", GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start->c_str());
  return run_chooser(dialog);
}

std::optional<std::filesystem::path> GtkDesktop::pick_file(std::string_view filter_name, std::string_view extension) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Open file", parent_, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, std::string(filter_name).c_str());
  gtk_file_filter_add_pattern(filter, ("*." + std::string(extension)).c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // takes the filter
  return run_chooser(dialog);
}

bool GtkDesktop::open_default(std::string_view path_or_url) {
  std::string target(path_or_url);
  GError* error = nullptr;
  std::string uri;
  if (g_uri_peek_scheme(target.c_str())) {
    uri = target;
  } else if (char* file_uri = g_filename_to_uri(std::filesystem::absolute(target).c_str(), nullptr, &error)) {
    uri = file_uri;
    g_free(file_uri);
  } else {
    std::fprintf(stderr, "Failed to open %s: %s\n", target.c_str(), error->message);
    g_error_free(error);
    return false;
  }
  if (!gtk_show_uri_on_window(parent_, uri.c_str(), GDK_CURRENT_TIME, &error)) {
    std::fprintf(stderr, "Failed to open %s: %s\n", uri.c_str(), error->message);
    g_error_free(error);
    return false;
  }
  return true;
}

}  // namespace platform::gui
