// Shared records of the program and the value types of its shared signals.
// Fields are in declaration order, which is also the order of the JSON and
// console forms (see model/json.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.hpp"

namespace model::data {

// The configuration. The four storage fields are stored and read back only.
struct AppConfig {
  std::string project_folder;
  std::string api_key;
  std::string user_email;
  std::string s3_end_point;
  std::string s3_region;
  std::string s3_access_key;
  std::string s3_secret_key;

  bool operator==(const AppConfig&) const = default;
};

// One submitted document.
struct ProjectEntries {
  std::string id;   // "ATT_" local id, key of the progress map
  std::string sid;  // "SUB_" submission id known to the service
  bool is_queued = false;
  bool is_processing = false;
  bool is_new = false;
  bool is_uploaded = false;
  bool is_marked = false;
  bool is_name_saved = false;
  std::string path;
  std::string name;  // the student's name
  bool is_auto_name = false;
  std::int64_t score = 0;
  std::string data;  // feedback JSON text as the service returned it
  std::string job_id;  // the service's job for this entry, empty when there is none

  bool operator==(const ProjectEntries&) const = default;
};

// An identifier: the prefix followed by the 32 lower-case hex digits of a new
// random version-4 UUID (lib::util::gen_id is this function).
std::string gen_id(std::string_view prefix);
// A new "WORK_" identifier.
inline std::string new_work_id() { return gen_id("WORK_"); }
// The current time in whole seconds since the Unix epoch, in decimal.
std::string now_seconds_text();

// The open project. A default-made one is the sample project: a fresh
// "WORK_" id and the current time on every construction.
struct ProjectFile {
  bool is_ref_saved = false;
  std::string name = "Sample Assessment";
  std::string class_name = "Class 1-2";
  std::string id = new_work_id();
  std::string created_at = now_seconds_text();
  std::string class_id;
  std::vector<ProjectEntries> submissions;

  bool operator==(const ProjectFile&) const = default;
};

// One item of the marking toolbar's progress map (entry id -> item).
struct ProgressInfo {
  std::string name;
  double progress = 0;

  bool operator==(const ProgressInfo&) const = default;
};

// Start-up properties held by APP_DATA.
struct AppProps {
  std::filesystem::path data_path;

  bool operator==(const AppProps&) const = default;
};

constexpr auto describe(json::Tag<AppConfig>) {
  using R = AppConfig;
  using json::field, json::secret_field;
  return json::record<R>("AppConfig", field("project_folder", &R::project_folder),
                         secret_field("api_key", &R::api_key), field("user_email", &R::user_email),
                         field("s3_end_point", &R::s3_end_point), field("s3_region", &R::s3_region),
                         secret_field("s3_access_key", &R::s3_access_key),
                         secret_field("s3_secret_key", &R::s3_secret_key));
}

constexpr auto describe(json::Tag<ProjectEntries>) {
  using R = ProjectEntries;
  using json::field;
  return json::record<R>("ProjectEntries", field("id", &R::id), field("sid", &R::sid),
                         field("is_queued", &R::is_queued), field("is_processing", &R::is_processing),
                         field("is_new", &R::is_new), field("is_uploaded", &R::is_uploaded),
                         field("is_marked", &R::is_marked), field("is_name_saved", &R::is_name_saved),
                         field("path", &R::path), field("name", &R::name),
                         field("is_auto_name", &R::is_auto_name), field("score", &R::score),
                         field("data", &R::data));
}

constexpr auto describe(json::Tag<ProjectFile>) {
  using R = ProjectFile;
  using json::field;
  return json::record<R>("ProjectFile", field("is_ref_saved", &R::is_ref_saved), field("name", &R::name),
                         field("class_name", &R::class_name), field("id", &R::id),
                         field("created_at", &R::created_at), field("class_id", &R::class_id),
                         field("submissions", &R::submissions));
}

constexpr auto describe(json::Tag<ProgressInfo>) {
  using R = ProgressInfo;
  return json::record<R>("ProgressInfo", json::field("name", &R::name), json::field("progress", &R::progress));
}

constexpr auto describe(json::Tag<AppProps>) {
  return json::record<AppProps>("AppProps", json::field("data_path", &AppProps::data_path));
}

// ---- signal value types: one value each, so a signal is found by its type ----

// root component
struct SigAutoLogin {
  bool value = false;
  bool operator==(const SigAutoLogin&) const = default;
};
struct SigApiKey {
  bool value = false;
  bool operator==(const SigApiKey&) const = default;
};
struct SigFromMainUI {
  bool value = false;
  bool operator==(const SigFromMainUI&) const = default;
};
struct SigApiKeyValue {
  std::string value;
  bool operator==(const SigApiKeyValue&) const = default;
};
struct SigFileOpen {
  std::string value;
  bool operator==(const SigFileOpen&) const = default;
};
struct SigCredits {
  float value = 0.0f;
  bool operator==(const SigCredits&) const = default;
};

// login screen
struct SigVersion {
  bool value = true;
  bool operator==(const SigVersion&) const = default;
};

// marking screen
struct SigRefSaved {
  bool value = false;
  bool operator==(const SigRefSaved&) const = default;
};
struct SigClassPicked {
  bool value = false;
  bool operator==(const SigClassPicked&) const = default;
};
struct SigTimer {
  bool value = false;
  bool operator==(const SigTimer&) const = default;
};
struct SigShowLoading {
  bool value = false;
  bool operator==(const SigShowLoading&) const = default;
};
struct SigElapsed {
  std::uint64_t value = 0;  // seconds
  bool operator==(const SigElapsed&) const = default;
};

// marking toolbar
struct SigToolUploading {
  bool value = false;
  bool operator==(const SigToolUploading&) const = default;
};
struct SigToolCancel {
  bool value = false;
  bool operator==(const SigToolCancel&) const = default;
};
struct SigToolIdentify {
  bool value = false;
  bool operator==(const SigToolIdentify&) const = default;
};
struct SigToolCancelIdent {
  bool value = false;
  bool operator==(const SigToolCancelIdent&) const = default;
};
struct SigToolMark {
  bool value = false;
  bool operator==(const SigToolMark&) const = default;
};
struct SigToolCancelMark {
  bool value = false;
  bool operator==(const SigToolCancelMark&) const = default;
};

}  // namespace model::data
