/*
 * Drives a single shared web view directly. JSON edit lists build and change the DOM under
 * div#main through numeric node ids, and parent 0 is div#main itself. Listened events come back to
 * a host sink, and scripts send values home over the brisklet channel. Other tests cover the
 * page's own scheme, navigation rules and the browser-address check. The page is shared, so each
 * test removes the nodes it inserted and resets any sink or desktop it installed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop.hpp"
#include "platform/gui/browser_url.hpp"
#include "platform/web_files.hpp"
#include "support/web_page.hpp"
#include "ui/sleep.hpp"

using namespace std::chrono_literals;
using test_support::WebPage;
using ui::Json;

namespace {

// One page for the whole binary: starting a web view costs most of a second.
WebPage& page() {
  // Never deleted, so the page outlives every test and no web view destructor runs at exit.
  static WebPage* p = new WebPage();
  return *p;
}

// Returns the page's own serialisation, so text "x < y" comes back as x &lt; y.
std::string main_html() { return page().value_of("brisklet.send(document.getElementById('main').innerHTML);"); }

void apply(const Json& edits) { page().view().apply(edits.dump()); }

// The cases run one after another on the same DOM, so each html is the total state after every
// earlier case.
struct EditCase {
  const char* name;
  Json edits;
  const char* html;  // of div#main afterwards
};

TEST(WebViewEdits, EditListsBuildTheDomInOrder) {
  ASSERT_TRUE(page().view().loaded());
  // Case four removes id 1 and its text child id 2. The set_text and insert on id 2 then reach no
  // node, which leaves only <i></i>. Case five shows id 1 can be used again.
  const std::vector<EditCase> cases = {
      {"element, attribute and text, inserted last",
       Json::parse(R"([{"op":"element","id":1,"tag":"p"},{"op":"attr","id":1,"name":"class","value":"a"},
                       {"op":"text","id":2,"text":"x < y"},{"op":"insert","parent":1,"id":2,"before":null},
                       {"op":"insert","parent":0,"id":1,"before":null}])"),
       R"(<p class="a">x &lt; y</p>)"},
      {"insert before a sibling, replace text",
       Json::parse(R"([{"op":"element","id":3,"tag":"i"},{"op":"insert","parent":0,"id":3,"before":1},
                       {"op":"set_text","id":2,"text":"changed"}])"),
       R"(<i></i><p class="a">changed</p>)"},
      {"remove an attribute",
       Json::parse(R"([{"op":"remove_attr","id":1,"name":"class"}])"), R"(<i></i><p>changed</p>)"},
      {"remove a subtree; its ids are forgotten",
       Json::parse(R"([{"op":"remove","id":1},{"op":"set_text","id":2,"text":"gone"},
                       {"op":"insert","parent":0,"id":2,"before":null}])"),
       R"(<i></i>)"},
      {"an id can be reused after removal",
       Json::parse(R"([{"op":"remove","id":3},{"op":"element","id":1,"tag":"b"},
                       {"op":"insert","parent":0,"id":1,"before":null}])"),
       R"(<b></b>)"},
  };
  for (const auto& c : cases) {
    apply(c.edits);
    EXPECT_EQ(main_html(), c.html) << c.name;
  }
  // Removes the b from the last case so div#main is empty for later tests.
  apply(Json::parse(R"([{"op":"remove","id":1}])"));
}

TEST(WebViewEdits, PropertySetsTheLiveValueAndScriptsRunOnceOnInsertion) {
  // prop sets the live value property without an attribute, so getAttribute gives null. The script
  // gets its text before insertion and runs once, so runs is 1.
  apply(Json::parse(R"([{"op":"element","id":10,"tag":"input"},{"op":"insert","parent":0,"id":10,"before":null},
                        {"op":"prop","id":10,"name":"value","value":"typed"},
                        {"op":"element","id":11,"tag":"script"},
                        {"op":"text","id":12,"text":"window.runs = (window.runs || 0) + 1;"},
                        {"op":"insert","parent":11,"id":12,"before":null},
                        {"op":"insert","parent":0,"id":11,"before":null}])"));
  EXPECT_EQ(page().value_of("brisklet.send([document.querySelector('#main input').value, "
                            "document.querySelector('#main input').getAttribute('value'), window.runs]);"),
            Json::parse(R"(["typed", null, 1])"));
  apply(Json::parse(R"([{"op":"remove","id":10},{"op":"remove","id":11}])"));
}

TEST(WebViewEvents, ListenedEventsReachTheSinkWithTheirValues) {
  std::vector<ui::PageEvent> seen;
  // The sink captures seen by reference, so it is reset to nullptr before seen goes out of scope.
  page().view().set_event_sink([&](const ui::PageEvent& ev) { seen.push_back(ev); });
  apply(Json::parse(R"([{"op":"element","id":20,"tag":"button"},{"op":"element","id":21,"tag":"input"},
                        {"op":"insert","parent":0,"id":20,"before":null},{"op":"insert","parent":0,"id":21,"before":null},
                        {"op":"listen","id":20,"event":"click"},{"op":"listen","id":21,"event":"input"}])"));
  const std::string fire =
      "const b = document.querySelector('#main button'), i = document.querySelector('#main input');"
      "b.click(); i.value = 'a\"b'; i.dispatchEvent(new Event('input')); brisklet.send(1);";
  page().value_of(fire);
  ASSERT_TRUE(ui::run_until([&] { return seen.size() >= 2; }));
  EXPECT_EQ(seen[0].node, 20);
  EXPECT_EQ(seen[0].name, "click");
  EXPECT_EQ(seen[0].value, "");
  EXPECT_EQ(seen[1].node, 21);
  EXPECT_EQ(seen[1].name, "input");
  EXPECT_EQ(seen[1].value, "a\"b");

  // After unlisten only the input event is reported. Running for 100 ms gives a stray click time
  // to arrive, so the count of 3 means one click and two inputs.
  apply(Json::parse(R"([{"op":"unlisten","id":20,"event":"click"}])"));
  page().value_of(fire);
  ui::run_for(100ms);
  EXPECT_EQ(seen.size(), 3u) << "only the input event is still reported";
  page().view().set_event_sink(nullptr);
  apply(Json::parse(R"([{"op":"remove","id":20},{"op":"remove","id":21}])"));
}

TEST(WebViewEvaluation, ValuesArriveInOrderAlsoAfterTheBodyReturned) {
  // The fourth send, undefined, arrives as null. The late send comes after the body has returned
  // and is still collected, which makes five values.
  auto out = page().start(
      "brisklet.send(1); brisklet.send('two'); brisklet.send({three: [3]}); brisklet.send(undefined);"
      "setTimeout(() => brisklet.send('late'), 300);");
  ASSERT_TRUE(ui::run_until([&] { return out->values.size() == 5; }));
  EXPECT_EQ(Json(out->values), Json::parse(R"([1, "two", {"three": [3]}, null, "late"])"));
}

TEST(WebViewEvaluation, AwaitInsideTheBodyWorks) {
  EXPECT_EQ(page().value_of("await new Promise(r => setTimeout(r, 20)); brisklet.send('after await');"),
            "after await");
}

TEST(WebViewEvaluation, TheChannelEndsWhenThePageReleasesItsEnd) {
  auto out = page().start("brisklet.send('only');");
  ASSERT_TRUE(ui::run_until([&] { return !out->values.empty(); }));
  // Allocation pressure makes the page collect the dropped channel object.
  auto pressure = page().start(
      "for (let r = 0; r < 40 && !window.stop; ++r) {"
      "  let junk = []; for (let i = 0; i < 200000; ++i) junk.push({i});"
      "  await new Promise(res => setTimeout(res, 10)); }");
  EXPECT_TRUE(ui::run_until([&] { return out->ended; }, 30s));
  EXPECT_EQ(out->values, std::vector<Json>{"only"});
  page().value_of("window.stop = true; brisklet.send(0);");
}

TEST(WebViewEvaluation, ABodyThatDoesNotCompileEndsAtOnce) {
  // A compile error ends the evaluation within 3 s and sends nothing.
  auto out = page().start("this is not ( javascript");
  EXPECT_TRUE(ui::run_until([&] { return out->ended; }, 3s));
  EXPECT_TRUE(out->values.empty());
}

TEST(WebViewEvaluation, SendsAfterTheHostDroppedItsReceiverAreIgnored) {
  const std::size_t before = page().view().open_evaluations();
  {
    // The channel object is kept in window.kept while the host's receiver is dropped at the end of
    // the block. Later sends through it must go nowhere.
    auto rx = page().view().eval("window.kept = brisklet;");
    ui::run_for(50ms);
  }  // the receiver goes here
  page().value_of("window.kept.send('nobody listens'); brisklet.send('ok');");
  ui::run_for(50ms);
  EXPECT_LE(page().view().open_evaluations(), before + 1) << "the dropped evaluation is forgotten on its next send";
  EXPECT_EQ(page().value_of("window.kept.send('again'); brisklet.send('still fine');"), "still fine");
}

// What the page can fetch from its own scheme.
TEST(WebViewScheme, ServesThePageLibrariesAndAssetsAndNothingElse) {
  struct Case {
    const char* url;
    bool served;
  };
  // Encoded and plain dot-dot paths and files outside /web and /assets are refused. So are a bare
  // directory, a missing asset and another host on the same scheme.
  const Case cases[] = {
      {"/", true},
      {"/web/jquery/jquery.min.js", true},
      {"/web/fontawesome/webfonts/fa-solid-900.woff2", true},
      {"/assets/loading.svg", true},
      {"/web/%2e%2e/file.key", false},
      {"/assets/..%2ffile.key", false},
      {"/web/../file.key", false},
      {"/file.key", false},
      {"/assets/", false},
      {"/assets/missing.gif", false},
      {"brisklet://elsewhere/", false},
  };
  for (const auto& c : cases) {
    const std::string script = std::string("try { const r = await fetch('") + c.url +
                               "'); brisklet.send(r.ok); } catch (e) { brisklet.send(false); }";
    EXPECT_EQ(page().value_of(script), c.served) << c.url;
  }
  // The served asset carries the SVG content type.
  EXPECT_EQ(page().value_of("const r = await fetch('/assets/loading.svg'); brisklet.send(r.headers.get('content-type'));"),
            "image/svg+xml");
}

// The page's icons and fonts load from the bundle, with no network.
TEST(WebViewScheme, FontAwesomeAndMontserratLoadFromTheBundle) {
  // A non-empty result from document.fonts.load means a face matched and loaded for that weight:
  // 900 for the icons, 700 and 200 for Montserrat.
  const std::string script = R"(
    const add = (href) => new Promise((ok, fail) => {
      const l = document.createElement('link');
      l.rel = 'stylesheet'; l.href = href; l.onload = ok; l.onerror = fail;
      document.head.append(l);
    });
    await add(')" + platform::web::library_url(platform::web::FONT_AWESOME_CSS) + R"(');
    await add(')" + platform::web::library_url(platform::web::MONTSERRAT_CSS) + R"(');
    const icons = await document.fonts.load('900 16px "Font Awesome 6 Free"', '\uf00c');
    const text = await document.fonts.load('700 16px Montserrat', 'A');
    const regular = await document.fonts.load('200 16px Montserrat', 'A');
    brisklet.send([icons.length > 0, text.length > 0, regular.length > 0]);)";
  EXPECT_EQ(page().value_of(script), Json::parse("[true, true, true]"));
}

// Records every target passed to open_default and reports success. Both pickers answer as if
// cancelled.
class RecordingDesktop final : public platform::Desktop {
 public:
  std::vector<std::string> opened;
  std::optional<std::filesystem::path> pick_folder(const std::optional<std::filesystem::path>&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> pick_file(std::string_view, std::string_view) override { return std::nullopt; }
  platform::Status open_default(std::string_view target) override {
    opened.emplace_back(target);
    return platform::Ok{};
  }
};

TEST(WebViewNavigation, NeverLeavesThePageAndSendsWebLinksToTheBrowser) {
  RecordingDesktop desktop;
  // The recorder lives on this test's stack, so it is unset at the end before it goes away.
  platform::set_desktop(&desktop);
  page().value_of("window.marker = 'still here'; brisklet.send(0);");
  struct Case {
    const char* script;
    const char* opened;  // what reaches the browser, or nullptr
  };
  // Only a clicked http or https link reaches the desktop, with or without target _blank. Scripted
  // navigation, popups, reloads, frames, and links to the app scheme or to files open nothing.
  const Case cases[] = {
      {"const a = document.createElement('a'); a.href = 'https://example.com/pages/x'; document.body.append(a); a.click();",
       "https://example.com/pages/x"},
      {"const a = document.createElement('a'); a.href = 'http://example.com/'; a.target = '_blank';"
       "document.body.append(a); a.click();",
       "http://example.com/"},
      {"const a = document.createElement('a'); a.href = 'brisklet://app/tab_eula'; document.body.append(a); a.click();",
       nullptr},
      {"const a = document.createElement('a'); a.href = 'file:///etc/passwd'; document.body.append(a); a.click();",
       nullptr},
      {"location.href = 'https://example.com/scripted';", nullptr},
      {"window.open('https://example.com/popup');", nullptr},
      {"location.reload();", nullptr},
      {"const f = document.createElement('iframe'); f.src = 'https://example.com/framed'; document.body.append(f);",
       nullptr},
  };
  for (const auto& c : cases) {
    desktop.opened.clear();
    page().value_of(std::string(c.script) + " brisklet.send(0);");
    // Gives any navigation request time to be decided before the page is checked.
    ui::run_for(300ms);
    EXPECT_EQ(page().value_of("brisklet.send(window.marker);"), "still here") << c.script;
    EXPECT_EQ(page().value_of("brisklet.send(location.href);"), "brisklet://app/") << c.script;
    // A frame that loaded another page fails, either with a different address or by throwing on
    // cross-origin access, which counts as false.
    EXPECT_EQ(page().value_of("brisklet.send([...document.querySelectorAll('iframe')].every("
                              "f => { try { return f.contentWindow.location.href === 'about:blank'; }"
                              " catch (e) { return false; } }));"),
              true)
        << "no frame loads an outside page: " << c.script;
    if (c.opened) {
      EXPECT_EQ(desktop.opened, std::vector<std::string>{c.opened}) << c.script;
    } else {
      EXPECT_TRUE(desktop.opened.empty()) << c.script;
    }
  }
  platform::set_desktop(nullptr);
}

TEST(WebViewNavigation, PermissionRequestsAreRefused) {
  EXPECT_EQ(page().value_of("brisklet.send(await Notification.requestPermission());"), "denied");
}

TEST(BrowserUrl, OnlyHttpAndHttpsAddressesWithAHost) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://service.vellora.app/feedback/AB12", true},
      {"HTTP://example.com", true},
      {"http://127.0.0.1:8080/x?y#z", true},
      {"https://", false},
      {"http:/relative", false},
      {"/tab_eula", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"brisklet://app/", false},
      {"mailto:a@b.c", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::gui::is_browser_url(c.url), c.ok) << c.url;
}

}  // namespace
