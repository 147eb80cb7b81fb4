// The abstract page the component layer renders into.
//
// Two implementations exist: the WebKitGTK web view of the program
// (src/platform/webview) and the headless page of the tests (src/ui/headless).
//
// Host to page
// ------------
// apply(edits): a JSON array of edit operations, applied in order. Node ids are
// integers chosen by the host; id 0 is the page's root element (div#main).
//   {"op":"element","id":N,"tag":"div"}               create a detached element
//   {"op":"text","id":N,"text":"..."}                  create a detached text node
//   {"op":"set_text","id":N,"text":"..."}              replace a text node's text
//   {"op":"attr","id":N,"name":"class","value":"..."}  set an attribute
//   {"op":"remove_attr","id":N,"name":"class"}         remove an attribute
//   {"op":"prop","id":N,"name":"value","value":"..."}  set a DOM property (form values)
//   {"op":"insert","parent":P,"id":N,"before":M}       insert N into P before M ("before":null appends)
//   {"op":"remove","id":N}                             remove N (and its subtree) and forget its ids
//   {"op":"listen","id":N,"event":"click"}             start reporting the event of N
//   {"op":"unlisten","id":N,"event":"click"}
// A subtree is built detached and inserted last, so a script element receives its
// text before it enters the document and runs once, there.
//
// eval(script): the script runs as the body of an async function whose single
// parameter is the page end of the evaluation's own channel, named `brisklet`
// (brisklet.send(value) delivers one JSON value to the host, in order). Functions
// the script defines may keep sending after the body returned. The host's
// receiver ends when the page releases its end, or never if it keeps it.
//
// Page to host
// ------------
// Events of listened nodes reach the sink as PageEvent: the node id, the event
// name and the event's value (the target's `value` for input and change events,
// otherwise empty).
// An event bubbles as in the DOM: every listening node from the target up reports
// it. A reported click on an anchor does not follow its href (router links carry
// their route's path as href; the host pushes the route). Submit events do not
// reload the page.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "ui/channel.hpp"

namespace ui {

using Json = nlohmann::json;

struct PageEvent {
  long long node = 0;
  std::string name;
  std::string value;
};

class Page {
 public:
  virtual ~Page() = default;

  // Takes the batch: a large first render hands over megabytes, not copies of them.
  virtual void apply(std::string edits_json) = 0;
  virtual Receiver<Json> eval(const std::string& script) = 0;

  void set_event_sink(std::function<void(const PageEvent&)> sink) { sink_ = std::move(sink); }

 protected:
  void deliver(const PageEvent& ev) {
    if (sink_) sink_(ev);
  }

 private:
  std::function<void(const PageEvent&)> sink_;
};

// The page the program's scripts go to. Null before the window exists: evaluations
// then do nothing and their receivers end at once.
Page* current_page();
void set_current_page(Page* page);

// Evaluates a script on the current page; an ended receiver when there is none.
Receiver<Json> eval_on_page(const std::string& script);

}  // namespace ui
