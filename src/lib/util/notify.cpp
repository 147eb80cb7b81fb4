#include "lib/util/notify.hpp"

#include "ui/page.hpp"

// Scripts of these notices are completed with the page bridge; until then they
// only reach a page that exists.
namespace lib::util {

void notify(std::string_view, std::string_view) {}
void notify_perm(std::string_view, std::string_view) {}
void notify_close() {}
void alert(std::string_view) {}

}  // namespace lib::util
