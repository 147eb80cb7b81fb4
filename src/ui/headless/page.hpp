// A page without a window for screen tests: a small DOM that applies the edit lists
// of ui::Page, dispatches events to the host and keeps every evaluation's page end
// so that a test can read the script and answer it.
//
//   ui::headless::HeadlessPage page;
//   ui::Renderer app(page, ui::component(screen));
//   page.click(page.by_text("Save"));                  // the host's click handler runs
//   page.input(page.by_id("name_1"), "Ada");           // sets the value, fires "input"
//   ui::flush();                                        // render what the handlers wrote
//   EXPECT_EQ(page.by_id("title")->text_content(), "Ada");
//   auto* ev = page.last_evaluation();                  // a script the host ran
//   ev->send({{"method_name", "do_save_name"}});        // answer through its channel
//   ev->release();                                      // the page lets go of its end
//
// Clicks bubble from the target to every listening ancestor, and a click inside a
// disabled form control is not delivered, as in a browser. Malformed edits (unknown
// ids or ops) throw std::logic_error, which fails the test that caused them.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/page.hpp"

namespace ui::headless {

class DomNode {
 public:
  long long id() const { return id_; }
  bool is_text() const { return is_text_; }
  const std::string& tag() const { return tag_; }
  // A text node's text.
  const std::string& text() const { return text_; }
  DomNode* parent() const { return parent_; }
  const std::vector<DomNode*>& children() const { return children_; }

  std::optional<std::string> attr(std::string_view name) const;
  bool has_attr(std::string_view name) const { return attr(name).has_value(); }
  const std::vector<std::pair<std::string, std::string>>& attrs() const { return attrs_; }
  // A DOM property set by op "prop" (or by a test's input()).
  std::optional<std::string> prop(std::string_view name) const;
  // The field's current value: the property if set, otherwise the attribute.
  std::string value() const;
  bool listens(std::string_view event) const;

  // Concatenated text of every text node below.
  std::string text_content() const;
  // HTML-ish dump of this node and its subtree (attributes in the order set).
  std::string html() const;

  // Test-side changes, as a page script would make them.
  void set_attr(std::string name, std::string value);
  void remove_attr(std::string_view name);

 private:
  friend class HeadlessPage;
  long long id_ = 0;
  bool is_text_ = false;
  std::string tag_;
  std::string text_;
  DomNode* parent_ = nullptr;
  std::vector<DomNode*> children_;
  std::vector<std::pair<std::string, std::string>> attrs_;
  std::vector<std::pair<std::string, std::string>> props_;
  std::vector<std::string> events_;
};

// One evaluation the host started: its script and the page end of its channel.
class Evaluation {
 public:
  const std::string& script() const { return script_; }
  // Delivers one value to the host, as brisklet.send(value); false once nobody listens.
  bool send(Json value) { return page_end_.send(std::move(value)); }
  // The page drops its end: the host's receiver ends after the queued values.
  void release() {
    page_end_ = Sender<Json>();
    released_ = true;
  }
  // True while the host still holds the receiving end.
  bool host_listening() const { return page_end_.receiver_alive(); }
  bool released() const { return released_; }

 private:
  friend class HeadlessPage;
  std::string script_;
  bool released_ = false;
  Sender<Json> page_end_;
};

class HeadlessPage : public Page {
 public:
  HeadlessPage();
  ~HeadlessPage() override;

  void apply(std::string edits_json) override;
  Receiver<Json> eval(const std::string& script) override;

  // ---- the document ----
  DomNode& root() { return *root_; }  // node 0, div#main
  DomNode* node(long long id);
  DomNode* by_id(std::string_view id_attr);  // by the id attribute
  // The first element (in document order) whose text content equals text, trimmed
  // of blanks, taken down to the innermost element holding that same text.
  DomNode* by_text(std::string_view text);
  std::vector<DomNode*> by_tag(std::string_view tag);
  std::vector<DomNode*> find_all(const std::function<bool(const DomNode&)>& pred);
  std::string html() const { return root_->html(); }
  std::size_t node_count() const { return nodes_.size(); }

  // ---- events (false when nothing received it) ----
  bool click(DomNode* target);
  bool click(std::string_view id_attr) { return click(by_id(id_attr)); }
  bool input(DomNode* target, std::string value);   // sets the value, then "input"
  bool change(DomNode* target, std::string value);  // sets the value, then "change"
  bool fire(DomNode* target, std::string_view event, std::string value = "");

  // ---- evaluations ----
  std::deque<Evaluation>& evaluations() { return evals_; }
  Evaluation* last_evaluation() { return evals_.empty() ? nullptr : &evals_.back(); }
  // The latest evaluation whose script contains the fragment.
  Evaluation* find_evaluation(std::string_view fragment);
  // Called for every new evaluation (a test's stand-in for the page scripts).
  void on_eval(std::function<void(Evaluation&)> responder) { responder_ = std::move(responder); }

  // ---- the edits applied ----
  const std::vector<Json>& edit_log() const { return log_; }
  void clear_edit_log() { log_.clear(); }
  std::size_t batches() const { return batches_; }

 private:
  DomNode& need(long long id, const Json& op);
  void detach(DomNode& n);
  void forget(DomNode& n);
  bool dispatch(DomNode* target, std::string_view event, const std::string& value);

  std::unordered_map<long long, std::unique_ptr<DomNode>> nodes_;
  DomNode* root_ = nullptr;
  std::deque<Evaluation> evals_;
  std::function<void(Evaluation&)> responder_;
  std::vector<Json> log_;
  std::size_t batches_ = 0;
};

}  // namespace ui::headless
