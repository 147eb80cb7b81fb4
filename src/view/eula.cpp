/*
 * Renders the licence agreement as fixed markup: headings, paragraphs and lettered lists built
 * from three small helpers, preceded by a toolbar whose one button leads back to the login route.
 * Nothing here reads or changes program state, uses a signal or hook, or depends on input, so
 * every render builds the same tree from string literals.
 */
#include "view/eula.hpp"

#include <utility>
#include <vector>

#include "root/route.hpp"
#include "ui/router.hpp"
#include "view/toolbar.hpp"

namespace view::eula {

namespace {

// Wraps one literal in a paragraph; the helper exists so the long agreement reads as a sequence of
// short calls.
ui::Node p(const char* text) { return ui::el("p").text(text); }

// The ordered list gets type "a", so the browser labels its entries a, b, c, in the order the
// vector holds them.
ui::Node lettered(std::vector<ui::Node> items) {
  return ui::el("ol").attr("type", "a").children(std::move(items));
}

// The label is bold and followed by a colon, and the text comes after a space, giving entries such
// as "API Misuse: calling the service's interfaces…". The label and text are copied into strings
// before they are joined.
ui::Node item(const char* label, const char* text) {
  return ui::el("li").child(ui::el("b").text(std::string(label) + ":")).text(std::string(" ") + text);
}

}  // namespace

// The Back button pushes the LoginForm route, while the toolbars of the config and edit screens
// lead to the menu. Besides its groups, bar receives two more arguments here, an empty string and
// an inline dark background, whereas those toolbars pass only their groups.
ui::Node EulaToolbar() {
  namespace tb = view::toolbar;
  // Unlike the other toolbars it is not fixed: it scrolls with the agreement.
  return tb::bar({tb::group({tb::button({.title = "Back", .aria = "Back", .icon = "fa-solid fa-arrow-left",
                                         .label = "Back"})
                                 .on("click", [] { ui::navigator().push(Route(Route::LoginForm)); })})},
                 "", "background: #1a1b1d");
}

// The toolbar is a separate component placed first in the fragment, ahead of the agreement
// container. Sections use h3, subsections h4, and the lettered lists sit directly after the
// paragraph that introduces them. The second lettered list is built from plain li elements because
// its entries carry no bold label, unlike the list made with item. Changing the agreement only
// means editing these literals; no other code reads them.
ui::Node TabEULA() {
  return ui::fragment({
      ui::component(EulaToolbar),
      ui::el("div")
          .attr("class", "container mt-4 mb-4")
          .child(ui::el("h1").text("END-USER LICENSE AGREEMENT (EULA)"))
          .child(ui::el("h2").text("EFFECTIVE DATE: October 26, 2025"))
          .child(p("This End-User License Agreement is a legal agreement between you, the user, and the licensor, "
                   "the maker of Vellora Brisklet. It governs your use of the application and of the services it "
                   "connects to. BY INSTALLING, ACCESSING OR USING THE APPLICATION YOU ACCEPT THIS AGREEMENT; IF YOU "
                   "DO NOT ACCEPT IT, DO NOT INSTALL, ACCESS OR USE THE APPLICATION."))
          .child(ui::el("h3").text("1. Grant of License and Ownership"))
          .child(ui::el("h4").text("1.1. Limited License Grant"))
          .child(p("The licensor grants you a limited, non-exclusive, non-transferable and revocable licence to "
                   "install and use the application on computers you own or control, solely to work with your "
                   "account of the Vellora marking service."))
          .child(ui::el("h4").text("1.2. Intellectual Property Rights"))
          .child(p("The application, its code, design and content remain the property of the licensor and its "
                   "suppliers. This agreement grants you no right of ownership in them."))
          .child(ui::el("h3").text("2. Strict Restrictions on Use and Integrity"))
          .child(p("Your use of the application is subject to the limits below. Any violation of them is a material "
                   "breach of this agreement."))
          .child(ui::el("h4").text("2.1. Protection of Network and Service Integrity"))
          .child(p("To protect the service and its other users, you agree not to engage in any of the following:"))
          .child(lettered({
              item("Reverse Engineering and Tampering",
                   "decompiling, disassembling or otherwise trying to obtain the source code of the application."),
              item("Unauthorized Modification", "changing, adapting or making derivative works of the application."),
              item("API Misuse", "calling the service's interfaces other than through the application as provided."),
              item("Scraping and Data Mining", "collecting data from the service by automated means."),
              item("Service Disruption", "interfering with or overloading the service or its networks."),
          }))
          .child(ui::el("h4").text("2.2. Legal Compliance and Protection of Content Rights"))
          .child(p("When you use the application you also agree to:"))
          .child(lettered({
              ui::el("li").text("comply with all laws and regulations that apply to your use of it;"),
              ui::el("li").text("respect the intellectual-property protections of the application and of the "
                                "content you handle with it;"),
              ui::el("li").text("transmit no material that infringes the rights of others."),
          }))
          .child(ui::el("h3").text("3. Warranty, Liability, and User Security"))
          .child(ui::el("h4").text("3.1. \"AS IS\" Warranty Disclaimer"))
          .child(p("The application is provided \"as is\" and \"as available\", without warranty of any kind, express "
                   "or implied, to the extent the law allows."))
          .child(ui::el("h4").text("3.2. User Security Liability"))
          .child(p("You are responsible for securing your own computer, network and account credentials."))
          .child(ui::el("h4").text("3.3. Indemnification"))
          .child(p("You agree to indemnify and hold harmless the licensor against claims arising from your use of the "
                   "application in breach of this agreement."))
          .child(ui::el("h3").text("4. Term and Termination"))
          .child(ui::el("h4").text("4.1. Term"))
          .child(p("This agreement takes effect when you first use the application and lasts until it is "
                   "terminated."))
          .child(ui::el("h4").text("4.2. Termination"))
          .child(p("The licensor may terminate this agreement if you breach it. On termination you must stop using "
                   "the application and remove every copy of it."))
          .child(ui::el("h3").text("5. Maintenance, Updates, and Data"))
          .child(ui::el("h4").text("5.1. Updates and Support"))
          .child(p("The licensor has no obligation to support the application, and may provide and apply updates to "
                   "it."))
          .child(ui::el("h4").text("5.2. Data Privacy"))
          .child(p("Your use of the application is subject to the licensor's privacy policy.")),
  });
}

}  // namespace view::eula
