// The page message and the payload records of its methods.
//
//   auto in = model::json::read<lib::util::Incoming>(text);   // object or [name, payload]
//   auto p = in->payload.read<lib::util::EmailPayload>();      // the text is not parsed again
//
// Payload members are strings (null is not a string); members a record does not
// define are ignored; the array form lists the members in field order.
#pragma once

#include <string>

#include "model/json.hpp"

namespace lib::util {

struct Incoming {
  std::string method_name;
  model::json::Captured payload;  // any JSON value; read as the method's payload record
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

}  // namespace lib::util
