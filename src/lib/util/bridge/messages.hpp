// The page message and the payload records of its methods.
//
//   auto in = model::json::read<lib::util::Incoming>(text);   // object or [name, payload]
//   auto p = lib::util::read_payload<lib::util::EmailPayload>(text);
//
// Payload members are strings (null is not a string); members a record does not
// define are ignored; the array form lists the members in field order.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "model/json.hpp"

namespace lib::util {

struct Incoming {
  std::string method_name;
  nlohmann::json payload;  // any JSON value; read again as the method's payload record
};

struct EmailPayload {
  std::string email;
};
struct APIKeyPayload {
  std::string api_key;
};
struct PathPayload {
  std::string path;
};
struct DeletePayload {
  std::string sid;
};
struct SavePayload {
  std::string sid;
  std::string name;
};
struct ManualPayload {
  std::string sid;
};

constexpr auto describe(model::json::Tag<Incoming>) {
  using model::json::field;
  return model::json::record<Incoming>("Incoming", field("method_name", &Incoming::method_name),
                                       field("payload", &Incoming::payload));
}
constexpr auto describe(model::json::Tag<EmailPayload>) {
  return model::json::record<EmailPayload>("EmailPayload", model::json::field("email", &EmailPayload::email));
}
constexpr auto describe(model::json::Tag<APIKeyPayload>) {
  return model::json::record<APIKeyPayload>("APIKeyPayload",
                                            model::json::secret_field("api_key", &APIKeyPayload::api_key));
}
constexpr auto describe(model::json::Tag<PathPayload>) {
  return model::json::record<PathPayload>("PathPayload", model::json::field("path", &PathPayload::path));
}
constexpr auto describe(model::json::Tag<DeletePayload>) {
  return model::json::record<DeletePayload>("DeletePayload", model::json::field("sid", &DeletePayload::sid));
}
constexpr auto describe(model::json::Tag<SavePayload>) {
  using model::json::field;
  return model::json::record<SavePayload>("SavePayload", field("sid", &SavePayload::sid),
                                          field("name", &SavePayload::name));
}
constexpr auto describe(model::json::Tag<ManualPayload>) {
  return model::json::record<ManualPayload>("ManualPayload", model::json::field("sid", &ManualPayload::sid));
}

// The whole message again with the payload read as a method's record. Reading from
// the message text (not from the parsed payload) keeps a repeated payload member
// visible to the strict reader.
template <class P>
struct Message {
  std::string method_name;
  P payload;
};
template <class P>
constexpr auto describe(model::json::Tag<Message<P>>) {
  using model::json::field;
  return model::json::record<Message<P>>("Message", field("method_name", &Message<P>::method_name),
                                         field("payload", &Message<P>::payload));
}

// The payload of a message text that reads as Incoming, as the record P.
template <class P>
platform::Expected<P> read_payload(std::string_view message) {
  auto read = model::json::read<Message<P>>(message);
  if (!read) return platform::Error{read.error()};
  return std::move(read->payload);
}

}  // namespace lib::util
