// Request functions of the marking service. Each returns the decoded reply or the
// transport error and prints its trace lines after a decoded reply; failures are
// printed by the caller ("fetch_mark error: " and the error's debug form).
#pragma once

#include <string>
#include <string_view>

#include "lib/util/service/client.hpp"
#include "lib/util/service/records.hpp"
#include "ui/task.hpp"

namespace lib::util {

// GET "/api/version" without the key header.
ui::Task<Result<BaseResp>> fetch_version();
ui::Task<Result<NewsResp>> fetch_news(std::string api_key);
ui::Task<Result<ClassResp>> fetch_class(std::string api_key);
ui::Task<Result<AssResp>> fetch_assessment(std::string api_key, std::string class_id);
ui::Task<Result<IdentResp>> fetch_ident(std::string api_key, std::string sid);
ui::Task<Result<BaseResp>> fetch_save(std::string api_key, std::string sid, std::string name);
ui::Task<Result<BaseResp>> fetch_del(std::string api_key, std::string sid);

// ---- marking jobs ----

// Asks the service to mark a submission; on code 0 `message` is the job id.
ui::Task<Result<BaseResp>> fetch_mark(std::string api_key, std::string sid);

// Polls the job at once and then every 10 seconds until `code` is not 0 or
// `message` is exactly "DONE"; returns that reply, or the first transport error.
ui::Task<Result<BaseResp>> fetch_poll(std::string api_key, std::string job_id);

// The feedback text of "/feedback-parsed/" + id, whatever the reply status, decoded
// by the charset of its Content-Type. No key header is sent.
ui::Task<Result<std::string>> fetch_feedback(std::string feedback_id);

// The feedback id of a sid: the sid without a leading "SUB_", upper-cased; the empty
// text when the sid does not begin with "SUB_".
std::string feedback_id(std::string_view sid);

// The URL of a feedback id under a path prefix ("/feedback-parsed/", "/feedback/"): the
// id is one path segment, percent-encoded outside the unreserved characters.
std::string feedback_url(std::string_view prefix, std::string_view id);

}  // namespace lib::util
