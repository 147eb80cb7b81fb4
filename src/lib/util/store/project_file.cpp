// Project files "<stem>.vxp": plain JSON, or encrypted gzip (encrypted JSON is read too).
#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>

#include "cells.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/store/project_guard.hpp"
#include "lib/util/store/sealed.hpp"
#include "lib/util/store/store.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/gzip.hpp"

namespace lib::util {

using model::data::ProjectFile;
using platform::console::err_line;
using platform::console::out_line;

namespace {

// "Processing" belongs to a run working on the entry in this window, not to the
// project: a file is written without it, and a file that holds it opens without
// it, or no run would ever take those entries again.
void release_entries(ProjectFile& p) {
  for (auto& e : p.submissions) e.is_processing = false;
}

}  // namespace

std::optional<std::string> load_project(ProjectFile project) {
  if (auto* cell = APP_PROJECT.get()) {
    *cell->write() = std::move(project);
    return std::nullopt;
  }
  if (APP_PROJECT.set(std::move(project))) return std::nullopt;
  return "Failed to set APP_PROJECT (already set by another thread)";
}

std::string project_stem(std::string_view name) {
  std::string stem(name);
  std::replace(stem.begin(), stem.end(), '/', '_');
  std::replace(stem.begin(), stem.end(), '\\', '_');
  // The system ends a path at a NUL: the rest would name another file of the folder.
  std::replace(stem.begin(), stem.end(), '\0', '_');
  return stem;
}

std::filesystem::path project_file_path(const std::filesystem::path& folder, std::string_view name) {
  return folder / (project_stem(name) + ".vxp");
}

ProjectWrite save_project_encrypt(const std::filesystem::path& folder, std::optional<ProjectFile> project,
                                  bool encrypt, FreeName free_name) {
  ProjectFile p = project ? std::move(*project) : ProjectFile{};
  release_entries(p);

  // Encrypted, the text goes to the compressor as it is written; plain, into
  // one buffer. Past the limit of the open nothing will be written: the rest
  // of the text is only counted.
  platform::Bytes sealed;
  std::string json;
  std::span<const unsigned char> content;
  std::size_t text_size = 0;
  std::optional<platform::GzipWriter> gz;
  if (encrypt) gz.emplace();
  auto written = model::json::write_pretty_to(p, [&](std::string_view piece) {
    text_size += piece.size();
    if (text_size > platform::kReadLimit) return;
    if (gz) gz->write(piece);
    else json.append(piece);
  });
  if (!written) {
    err_line("Error serializing config: " + written.error());
    return ProjectWrite::Failed;
  }
  if (gz) {
    auto compressed = gz->finish();
    if (compressed.error) {
      err_line((compressed.error->stage == platform::GzipError::Write ? "Error compressing data: "
                                                                      : "Error finishing compression: ") +
               compressed.error->message);
      return ProjectWrite::Failed;
    }
    auto s = store::seal(compressed.bytes);
    if (!s) return ProjectWrite::Failed;
    sealed = std::move(*s);
    content = sealed;
  } else {
    content = store::bytes_of(json);
  }
  const auto written_to = store::write_target(folder, p, free_name);
  if (!written_to) {
    notify("warning", "Project <b>" + store::notice_path(project_file_path(folder, p.name)) +
                          "</b> holds another project. Nothing was written.");
    return ProjectWrite::Refused;
  }
  // The open reads no larger file and inflates no longer text: such a file
  // would never open again.
  if (text_size > platform::kReadLimit || content.size() > platform::kReadLimit) {
    notify("warning",
           "Project <b>" + store::notice_path(*written_to) + "</b> is too large to be opened again. Nothing was written.");
    return ProjectWrite::Failed;
  }
  std::string error;
  switch (store::write_through(std::filesystem::path(*written_to).replace_extension("tmp"), *written_to, content,
                               error)) {
    case store::Written::TempFailed:
      err_line("Error writing config file: " + error);
      notify("warning", "Failed to write into temp file");
      return ProjectWrite::Failed;
    case store::Written::RenameFailed:
      err_line("Error renaming temp config file: " + error);
      notify("warning", "Failed to rename from temp file");
      return ProjectWrite::Failed;
    case store::Written::Ok:
      break;
  }
  store::note_written(*written_to, p);
  notify("success", "Project <b>" + store::notice_path(*written_to) + "</b> saved successfully");
  return ProjectWrite::Written;
}

std::optional<ProjectFile> read_project_file(std::string_view path) {
  out_line("Opening " + std::string(path));
  auto content = platform::read_file(std::filesystem::path(path));
  if (content.failure) {
    if (content.failure->code == std::errc::no_such_file_or_directory) {
      err_line("Encrypted project not found. Creating a blank one at: " + model::json::quote(path));
    } else {
      err_line("Error reading data file: " + content.failure->message);
    }
    return std::nullopt;
  }

  if (auto plain = model::json::read<ProjectFile>(content.bytes)) {
    release_entries(*plain);
    return std::move(*plain);
  }
  out_line("Not a plain JSON save format.");

  auto plain = store::unseal(content.bytes, "Project file too short to contain nonce");
  std::string().swap(content.bytes);  // the ciphertext is done with
  if (!plain) return std::nullopt;
  // The text is parsed as it is inflated; only a stream that turns out
  // unsound sends us back to the plaintext itself. A text the reader has to
  // read a second time is inflated again rather than kept whole. Each pass
  // inflates no more than a file may hold.
  platform::GunzipBuf inflated(*plain, platform::kReadLimit);
  std::unique_ptr<platform::GunzipBuf> again;
  auto project = model::json::read_pieces<ProjectFile>(
      [&] { return inflated.next(); },
      [&]() -> model::json::detail::Pieces {
        // A first pass cut short at the limit is refused below: no second one.
        if (inflated.too_large()) return [] { return std::string_view(); };
        again = std::make_unique<platform::GunzipBuf>(*plain, platform::kReadLimit);
        return [&] { return again->next(); };
      });
  const bool sound = inflated.finish();
  if (!sound && inflated.too_large()) {
    // A gzip stream too long to hold, not a plaintext to try as it is.
    err_line("Error parsing config JSON after decryption/decompression: " + inflated.error());
    return std::nullopt;
  }
  if (!sound) {
    err_line("Decompression failed, trying to parse as raw JSON: " + inflated.error());
    project = model::json::read<ProjectFile>(
        std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  }
  if (!project) {
    err_line("Error parsing config JSON after decryption/decompression: " + project.error());
    return std::nullopt;
  }
  release_entries(*project);
  return std::move(*project);
}

}  // namespace lib::util
