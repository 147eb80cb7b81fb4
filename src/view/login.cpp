/*
 * Builds the login screen and the scripts behind it. LoginForm keeps a version signal that starts
 * true; on mount it spawns check_version, which asks the service for its version and sets the
 * signal false when the reply's number is 3 or more. A false value lays the download overlay over
 * the page. The form also takes the API-key, auto-login and from-main-UI signals from context, and
 * one effect resets them when the screen is reached from the main UI, or navigates to the menu
 * when auto-login is on and the version signal is still true. The LOGIN button runs
 * login_dialog_script, which opens a page dialog and posts the typed e-mail for an OTP.
 */
#include "view/login.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "cells.hpp"
#include "lib/util/bridge/escape.hpp"
#include "lib/util/bridge/runner.hpp"
#include "lib/util/service/requests.hpp"
#include "model/data.hpp"
#include "platform/console.hpp"
#include "root/route.hpp"
#include "ui/router.hpp"
#include "ui/scope.hpp"
#include "view/common.hpp"

namespace view::login {

using namespace model::data;

// Accepts only an optional '+' followed by decimal digits. Anything else gives 0: a missing
// message, empty text, a lone '+', any other character, or a value above UINT64_MAX. For example,
// "+12" gives 12 and "1.2" gives 0.
std::uint64_t version_number(const std::optional<std::string>& message) {
  if (!message) return 0;
  std::string_view text = *message;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying: n * 10 + digit exceeds UINT64_MAX exactly when n > (UINT64_MAX -
    // digit) / 10, so an overflowing value returns 0 instead of wrapping.
    if (n > (UINT64_MAX - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  return n;
}

std::string login_dialog_script(std::string_view email) {
  // The e-mail sits in an HTML attribute inside a template literal: escaped for
  // the attribute first, then for the literal.
  const std::string value = lib::util::escape_template(lib::util::escape_html(email));
  // The base URL is placed inside a single-quoted JS string in the fetch call, so it is escaped
  // for that context.
  const std::string base = lib::util::escape_single_quoted(lib::util::service_base_url());
  // The script shows the dialog and, once it is confirmed, posts the e-mail as form data to
  // /api/get-otp. Reply code 0 notifies success and calls askOTP; any other code shows the message
  // as an error, and code -2 still goes on to askOTP. Network and JSON failures end in the empty
  // catch with no notice.
  return "\nSwal.fire({\n"
         "  title: '<i class=\"fa-solid fa-envelope\" style=\"font-size: 20px\"></i> OTP Login',\n"
         "  html: `<div class=\"mb-3 text-start\">Please provide your email address below to login into Vellora "
         "system</div>"
         "<input type=\"email\" id=\"emailInput\" class=\"form-control\" placeholder=\"Email Address\" value=\"" +
         value +
         "\">`,\n"
         "  showCancelButton: true,\n"
         "  confirmButtonText: 'Send OTP',\n"
         "  cancelButtonText: 'Cancel',\n"
         "  customClass: { confirmButton: 'btn btn-success', cancelButton: 'btn btn-danger' },\n"
         "  heightAuto: false,\n"
         "  preConfirm: function () { return document.getElementById('emailInput').value; }\n"
         "}).then(function (result) {\n"
         "  if (!result.isConfirmed) return;\n"
         "  var email = result.value;\n"
         "  var form = new FormData();\n"
         "  form.append('email', email);\n"
         "  fetch('" +
         base +
         "/api/get-otp', { method: 'POST', headers: { 'Accept': 'application/json' }, body: form })\n"
         "    .then(function (response) { return response.json(); })\n"
         "    .then(function (reply) {\n"
         "      if (reply.code === 0) {\n"
         "        notify('success', 'top', 'right', html_text(reply.message));\n"
         "        askOTP(email);\n"
         "        return;\n"
         "      }\n"
         "      notify('danger', 'top', 'right', html_text(reply.message));\n"
         "      if (reply.code === -2) askOTP(email);\n"
         "    })\n"
         "    .catch(function () {});\n"
         "});\n";
}

namespace {

ui::Task<> check_version(ui::Signal<SigVersion> version) {
  auto call = lib::util::fetch_version();
  auto reply = co_await std::move(call);
  // An error reply is only logged. The signal stays true, so no overlay appears and auto-login can
  // still go ahead.
  if (!reply) {
    platform::console::err_line("fetch_version error: " + lib::util::debug_form(reply.error()));
    co_return;
  }
  // A message of "2" or "x" leaves the signal unchanged, while "3" or "+5" sets it false and
  // brings up the newer-version overlay.
  if (version_number(reply->message) >= 3) version.set({false});
}

ui::Node overlay(std::vector<ui::Node> content) {
  // A full-window fixed layer with a very high z-index that centres its content over the rest of
  // the page.
  return ui::el("div")
      .attr("style",
            "position: fixed; inset: 0; top:0; right:0; bottom:0; left:0; display: flex; align-items: center; "
            "justify-content: center; background: rgba(0,0,0,0.9); z-index: 99999")
      .child(ui::el("div").attr("class", "text-center text-white").children(std::move(content)));
}

ui::Node newer_version_overlay() {
  return overlay({
      ui::el("img").attr("src", asset("down.gif")).attr("style", "width: 100px;"),
      ui::el("h3")
          .text("There is a newer version of this application.")
          .child(ui::el("br"))
          .text("Please ")
          .child(ui::el("a").attr("href", service_page("/pages/download")).attr("target", "_blank").text("download "))
          .text("and re-install it from our source."),
      ui::el("br"),
      ui::el("p")
          .attr("class", "text-warning text-sm text-justify")
          .attr("style", "font-size: 0.8rem; text-align: justify; margin-left: 15vw; margin-right: 15vw;")
          .text("Installing the newer version of the app will improve your experience by providing essential "
                "security enhancements and bug fixes, along with introducing exciting new features and performance "
                "optimizations that make the app faster and more reliable than ever before."),
  });
}

ui::Node logging_in_overlay() {
  return overlay({
      ui::el("img").attr("src", asset("loading.svg")).attr("style", "width: 100px;"),
      ui::el("h3").text("Logging in, please wait..."),
  });
}

ui::Node footer() {
  // The EULA link uses the router path of TabEULA, while the other three links go to pages under
  // the service's base URL.
  return ui::el("div").child(ui::el("p")
                                 .attr("class", "mt-0 footer")
                                 .attr("style", "text-align: center;")
                                 .child(ui::link(std::string(Route(Route::TabEULA).path())).text("EULA"))
                                 .text(" \u2022 ")
                                 .child(ui::link(service_page("/pages/privacy")).text("Privacy"))
                                 .text(" \u2022 ")
                                 .child(ui::link(service_page("/pages/term")).text("Terms & Conditions"))
                                 .text(" \u2022 ")
                                 .child(ui::link(service_page("/pages/gdpr")).text("GDPR"))
                                 .child(ui::el("br"))
                                 .child(ui::el("br"))
                                 .text("Vellora Education Pty Ltd")
                                 .child(ui::el("br"))
                                 .text("Level 2, 10 Example Street, Sydney NSW 2000, Australia")
                                 .child(ui::el("br"))
                                 .text("ABN 00 000 000 000"));
}

}  // namespace

ui::Node LoginForm() {
  auto version = ui::use_signal([] { return SigVersion{true}; });
  // The check runs once on mount and is spawned, so rendering never waits for the reply.
  ui::use_mount([version] { ui::spawn(check_version(version)); });

  const std::string email = config_text(&AppConfig::user_email);

  auto api_key = ui::use_context<ui::Signal<SigApiKey>>();
  auto auto_login = ui::use_context<ui::Signal<SigAutoLogin>>();
  auto from_main_ui = ui::use_context<ui::Signal<SigFromMainUI>>();
  // The effect acts on the value of the latest render.
  auto came_back = ui::use_hook([] { return std::make_shared<bool>(false); });
  *came_back = from_main_ui.read().value;
  // The effect reads auto_login and version only to depend on them, then takes their values with
  // peek. came_back is a shared flag from use_hook, refreshed on every render, so the effect sees
  // from_main_ui without reading that signal itself.
  ui::use_effect([=] {
    (void)auto_login.read();
    (void)version.read();
    // Coming back from the main UI clears all three flags, so the auto-login check below sees
    // false and the screen stays on the form.
    if (*came_back) {
      from_main_ui.set({false});
      auto_login.set({false});
      api_key.set({false});
    }
    // Navigation needs both auto-login and a version signal that is still true; once the check has
    // set version false, the user stays behind the overlay.
    if (auto_login.peek().value && version.peek().value) {
      platform::console::out("Auto login triggered from LoginForm");
      ui::navigator().push(Route(Route::AppMenu));
    }
  });

  // This page script runs on every render of the form, not only on mount.
  set_body_class("bg-black");

  // The slot stays an empty node when neither overlay applies. When both flags hold, the
  // newer-version overlay wins over the logging-in one.
  ui::Node overlay_slot;
  if (!version.read().value) {
    overlay_slot = newer_version_overlay();
  } else if (api_key.read().value) {
    overlay_slot = logging_in_overlay();
  }

  // The overlay slot is the fragment's last child, after the backdrop and the content.
  return ui::fragment({
      falling_lines(),
      ui::el("div")
          .attr("style", "position: relative; z-index: 1;")
          .attr("class", "container d-flex flex-column justify-content-center align-items-center min-vh-100")
          .child(ui::el("h1").attr("class", "mt-2").attr("style", "font-size: 3.5rem;").text("Vellora"))
          .child(ui::el("b").attr("class", "h6-section").text("Trusted and"))
          .child(ui::el("h2").text("Used in over ").child(ui::el("em").text("1,000")).text(" schools"))
          .child(ui::el("div").attr("class", "line-dec"))
          .child(ui::el("div")
                     .attr("class", "mb-1")
                     .child(ui::el("img").attr("src", asset("logo.png")).attr("style", "width: 200px; height: auto;")))
          .child(ui::el("div")
                     .child(ui::el("button")
                                .attr("class", "btn btn-warning")
                                .attr("type", "submit")
                                .on("click",
                                    [email] { ui::spawn(lib::util::eval_and_handle(login_dialog_script(email))); })
                                .text("LOGIN"))
                     .child(ui::link(service_page("/contact")).attr("class", "btn btn-dark ms-2").text("SUPPORT")))
          .child(footer()),
      std::move(overlay_slot),
  });
}

}  // namespace view::login
