// Request and reply records of the marking service, with their JSON field tables.
// Requests are written as compact JSON with members in declaration order; replies
// are read strictly (model/json.hpp), optional members may be absent or null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/json.hpp"

namespace lib::util {

// ---- requests ----

struct ValidateReq {
  // Body of check_key's request; the fields are written in this order as "email" and then
  // "api_key".
  std::string email;
  std::string api_key;
};
// Its only field goes out as {"sub_id": ...}.
struct ExistReq {
  std::string sub_id;
};
// Body of fetch_mark: the submission id is sent as "sub_id".
struct ManualReq {
  std::string sub_id;
};
// Body of fetch_del, shaped like the other sub_id requests.
struct DelReq {
  std::string sub_id;
};
// Body of fetch_poll: the job id, which is the message of a code-0 mark reply, is sent under
// "qid".
struct PollReq {
  std::string qid;
};
// Body of fetch_save: declaration order gives {"sub_id":"S","name":"N"}.
struct SaveReq {
  std::string sub_id;
  std::string name;
};

// ---- replies ----

struct BaseResp {
  // The shown callers treat only 0 as accepted: check_key and fetch_poll both test code != 0.
  std::int32_t code = 0;
  // May be missing or null. fetch_poll compares it with "DONE", and an empty optional never equals
  // "DONE", so a reply with no message keeps the poll going.
  std::optional<std::string> message;
  // The defaulted comparison compares every member in order, so two replies are equal only when
  // all their fields match.
  bool operator==(const BaseResp&) const = default;
};
struct CreditResp {
  std::int32_t code = 0;
  // The credit balance: fetch_credits converts it to float and stores it in its signal.
  std::int32_t result = 0;
  bool operator==(const CreditResp&) const = default;
};
struct IdentResp {
  std::int32_t code = 0;
  std::optional<std::string> message;
  // fetch_ident prints this value as it arrives, null included.
  std::optional<std::string> result;
  // Set to false when it is default-constructed, before the reply is read into it.
  bool is_found = false;
  bool operator==(const IdentResp&) const = default;
};
struct ClassItem {
  std::string id;
  std::string title;
  bool operator==(const ClassItem&) const = default;
};
struct ClassResp {
  std::int32_t code = 0;
  // print_items prints the whole list in console form after "items=".
  std::vector<ClassItem> result;
  bool operator==(const ClassResp&) const = default;
};
struct AssItem {
  std::string id;
  std::string title;
  bool operator==(const AssItem&) const = default;
};
struct AssResp {
  std::int32_t code = 0;
  std::vector<AssItem> result;
  bool operator==(const AssResp&) const = default;
};
struct NewsItem {
  // News items are keyed by "uri", where the class and assessment items use "id".
  std::string uri;
  std::string title;
  bool operator==(const NewsItem&) const = default;
};
struct NewsResp {
  std::int32_t code = 0;
  std::vector<NewsItem> result;
  bool operator==(const NewsResp&) const = default;
};

// ---- field tables ----


constexpr auto describe(model::json::Tag<ValidateReq>) {
  // The key is sent in the body as the service asks, but never printed.
  return model::json::record<ValidateReq>("ValidateReq", model::json::field("email", &ValidateReq::email),
                             model::json::secret_field("api_key", &ValidateReq::api_key));
}
// Each table maps a member to its wire name, and the table's order is the order in which a request
// is written. The overload is chosen by the Tag type alone.
constexpr auto describe(model::json::Tag<ExistReq>) { return model::json::record<ExistReq>("ExistReq", model::json::field("sub_id", &ExistReq::sub_id)); }
constexpr auto describe(model::json::Tag<ManualReq>) { return model::json::record<ManualReq>("ManualReq", model::json::field("sub_id", &ManualReq::sub_id)); }
constexpr auto describe(model::json::Tag<DelReq>) { return model::json::record<DelReq>("DelReq", model::json::field("sub_id", &DelReq::sub_id)); }
constexpr auto describe(model::json::Tag<PollReq>) { return model::json::record<PollReq>("PollReq", model::json::field("qid", &PollReq::qid)); }
// sub_id is listed before name, so the body reads {"sub_id":...,"name":...}.
constexpr auto describe(model::json::Tag<SaveReq>) {
  return model::json::record<SaveReq>("SaveReq", model::json::field("sub_id", &SaveReq::sub_id), model::json::field("name", &SaveReq::name));
}

// These key strings must match the service's reply keys exactly for the strict read to fill the
// record.
constexpr auto describe(model::json::Tag<BaseResp>) {
  return model::json::record<BaseResp>("BaseResp", model::json::field("code", &BaseResp::code), model::json::field("message", &BaseResp::message));
}
constexpr auto describe(model::json::Tag<CreditResp>) {
  return model::json::record<CreditResp>("CreditResp", model::json::field("code", &CreditResp::code), model::json::field("result", &CreditResp::result));
}
constexpr auto describe(model::json::Tag<IdentResp>) {
  // Lists all four IdentResp members; the two optional ones may be absent or null in a reply.
  return model::json::record<IdentResp>("IdentResp", model::json::field("code", &IdentResp::code), model::json::field("message", &IdentResp::message),
                           model::json::field("result", &IdentResp::result), model::json::field("is_found", &IdentResp::is_found));
}
constexpr auto describe(model::json::Tag<ClassItem>) {
  return model::json::record<ClassItem>("ClassItem", model::json::field("id", &ClassItem::id), model::json::field("title", &ClassItem::title));
}
constexpr auto describe(model::json::Tag<ClassResp>) {
  // A list member names an element record, so each array item is read through ClassItem's own
  // table.
  return model::json::record<ClassResp>("ClassResp", model::json::field("code", &ClassResp::code), model::json::field("result", &ClassResp::result));
}
constexpr auto describe(model::json::Tag<AssItem>) {
  return model::json::record<AssItem>("AssItem", model::json::field("id", &AssItem::id), model::json::field("title", &AssItem::title));
}
constexpr auto describe(model::json::Tag<AssResp>) {
  return model::json::record<AssResp>("AssResp", model::json::field("code", &AssResp::code), model::json::field("result", &AssResp::result));
}
constexpr auto describe(model::json::Tag<NewsItem>) {
  // The item table for NewsResp's result list, using the "uri" and "title" keys.
  return model::json::record<NewsItem>("NewsItem", model::json::field("uri", &NewsItem::uri), model::json::field("title", &NewsItem::title));
}
constexpr auto describe(model::json::Tag<NewsResp>) {
  return model::json::record<NewsResp>("NewsResp", model::json::field("code", &NewsResp::code), model::json::field("result", &NewsResp::result));
}

}  // namespace lib::util
