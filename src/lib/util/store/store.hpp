// The encrypted store: the file key, identifiers, the configuration file and
// the project files.
//
// Every operation here reports its own failures on standard error (and, where
// the user must know, with a notice) and never throws.
//
//   if (!lib::util::save_config_encrypted(APP_DATA.get()->data_path, copy))
//     lib::util::notify("warning", lib::util::CONFIG_NOT_SAVED);
//   auto config = lib::util::load_config_encrypted(data_dir);      // or nothing
//   lib::util::save_project_encrypt(folder, project, /*encrypt=*/true);
//   if (auto project = lib::util::read_project_file(path)) lib::util::load_project(std::move(*project));
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/data.hpp"
#include "platform/crypto.hpp"
#include "platform/stamp.hpp"

namespace lib::util {

// The 32-byte file key of the configuration file and of encrypted project
// files. It is a setting of the installation: the file "file.key" in the
// program's resource folder (platform::resource_dir()), read on first use and
// kept for the life of the process. Empty when that file is missing or does
// not hold exactly 32 bytes (E_KEY_error() says why). Never print it.
std::span<const unsigned char> E_KEY();
const std::string& E_KEY_error();

// A cipher built from a copy of the file key; the copy is wiped with the cipher.
platform::Expected<platform::AesGcm> file_cipher();

// prefix + the 32 lower-case hex digits of a new random version-4 UUID.
using model::data::gen_id;

// Installs a loaded project as the open project (APP_PROJECT). Returns the
// failure text if the cell was filled by someone else in the meantime.
std::optional<std::string> load_project(model::data::ProjectFile project);

// Writes "config.vxc" (nonce, AES-256-GCM ciphertext of the pretty JSON, tag)
// into dir through "config.tmp". Without a configuration it writes the
// all-empty one. An empty project folder is filled with the data directory,
// also in APP_CONFIG, whose lock the caller must not hold. False when the file
// was not written (the old one stays): the caller tells the user, with
// CONFIG_NOT_SAVED or a notice of its own.
bool save_config_encrypted(const std::filesystem::path& dir, std::optional<model::data::AppConfig> config);

// The "warning" notice of a configuration save that did not write.
inline constexpr std::string_view CONFIG_NOT_SAVED = "Settings could not be saved.";

// Reads "config.vxc" from dir. A missing file is replaced by a blank one and
// gives nothing, as does any file that cannot be read, decrypted or parsed.
std::optional<model::data::AppConfig> load_config_encrypted(const std::filesystem::path& dir);

// The stem of a project's files: the name with every "/", "\" and NUL replaced by "_".
std::string project_stem(std::string_view name);

// folder / project_stem(name) + ".vxp": never outside folder, never another file of it.
std::filesystem::path project_file_path(const std::filesystem::path& folder, std::string_view name);

// How a project save ended: written, refused (the file of its stem holds
// another project, no free name was to be taken, and nothing was written), or
// failed and reported.
enum class ProjectWrite { Written, Refused, Failed };

// Whether a project that owns no file, and whose stem holds another project,
// takes the first free name "<stem> (N).vxp" (the teacher's saves) or is
// refused (the default project written at start-up).
enum class FreeName { Never, Take };

// Writes the project (a fresh default one when none is given) into folder as
// plain JSON, or encrypted and gzip-compressed, through a temporary sibling
// "<name>.tmp". Takes no lock and does not create the folder. A project that
// owns a file (own_project_file) goes to that file, whatever its stem. Else a
// file of the stem that holds another project's submissions, or cannot be
// read as a project, is kept: the project then takes the first free name when
// free_name says so, or goes nowhere, with the warning "Project <b>PATH</b>
// holds another project. Nothing was written.". The success notice names the
// file written.
// A project whose text, or whose file, would be larger than the open reads
// (platform::kReadLimit) is not written either (Failed), with the warning
// "Project <b>PATH</b> is too large to be opened again. Nothing was written.".
ProjectWrite save_project_encrypt(const std::filesystem::path& folder,
                                  std::optional<model::data::ProjectFile> project, bool encrypt,
                                  FreeName free_name = FreeName::Never);

// What tells one project from another of the same title.
struct ProjectIds {
  std::string id;
  std::string created_at;
  std::string class_id;
  bool operator==(const ProjectIds&) const = default;
};
ProjectIds ids_of(const model::data::ProjectFile& project);

// The file the open project was opened from or last wrote belongs to that
// project alone. The open holds the file it read, stamped before the reading
// (no stamp: none is held), with the ids of the project read from it; a new
// project lets go of it.
void hold_project_file(const std::filesystem::path& path, std::optional<platform::FileStamp> stamp,
                       const model::data::ProjectFile& project);
void let_go_project_file();

// The file a project with these ids owns: the one held, while the ids are
// still those of the project it was held with (a reference chosen anew lets go
// of it), and the file holds that project or is gone (a save writes it anew).
std::optional<std::filesystem::path> own_project_file(const ProjectIds& project);

// Reads a project file of any of its layouts (plain JSON, encrypted gzip,
// encrypted JSON), printing "Opening <path>" and every failure. Installing the
// result (load_project) and moving to the marking screen are the caller's.
std::optional<model::data::ProjectFile> read_project_file(std::string_view path);

}  // namespace lib::util
