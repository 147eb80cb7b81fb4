// Keyed lists: one row component per item of a list signal, kept by the item's key.
//
//   using Entry = std::shared_ptr<const Entry>;               // shared, compared by address
//   std::string_view entry_key(const Entry& e) { return e->id; }
//   ui::Node entry_row(const ui::ListItem<Entry>& item) {     // a row: index and item
//     return ui::el("tr")
//         .child(ui::el("td").text(std::to_string(item.index + 1)))
//         .child(ui::el("td").text(item.value->name));
//   }
//   ui::Node table(const TableProps& p) {                     // p.list: Signal<vector<Entry>>
//     return ui::el("table").child(ui::keyed_list(p.list, entry_key, entry_row, "tbody"));
//   }
//
// The list renders as one element (the tag given) holding a row per item. A list
// write that keeps every key in its place hands each changed item (by ==) and only
// those to their rows: those rows render, the other rows and the element itself are
// not visited, so a long list costs the rows that changed. A write that adds,
// removes or moves keys lays the element's rows out again, matched by key: a kept
// row keeps its scope, its hooks and its page nodes, and renders again only when
// its item or index changed. Either way an unchanged row sends no edit.
//
// Make the items cheap to compare (a shared pointer, by address) and the keys
// stable (an id, never the position). Two items of one key share one row's state.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/node.hpp"
#include "ui/scope.hpp"
#include "ui/signal.hpp"

namespace ui {

// What a row of a keyed list renders from: its 0-based place and its item.
template <class T>
struct ListItem {
  std::size_t index = 0;
  T value;
  bool operator==(const ListItem&) const = default;
};

template <class T>
using KeyOf = std::string_view (*)(const T&);
template <class T>
using RowOf = Node (*)(const ListItem<T>&);

namespace detail {

// What a keyed list keeps between list writes: the items as last handed to the
// rows and one item signal per row, by key.
template <class T>
struct KeyedListState {
  KeyOf<T> key = nullptr;
  RowOf<T> row = nullptr;
  Str tag;
  std::vector<T> shown;
  std::unordered_map<std::string, Signal<ListItem<T>>> slots;
  unsigned long layout = 0;  // counts the writes that made rows come, go or move

  bool same_layout(const std::vector<T>& now) const {
    if (shown.size() != now.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i)
      if (!(now[i] == shown[i]) && key(now[i]) != key(shown[i])) return false;
    return true;
  }

  // Hands item i to its row, writing the row's signal only when it differs.
  void give(std::size_t i, const T& item) {
    ListItem<T> next{i, item};
    auto [it, fresh] = slots.try_emplace(std::string(key(item)), next);
    if (!fresh && !(it->second.peek() == next)) it->second.set(std::move(next));
  }

  void follow(const std::vector<T>& now) {
    if (same_layout(now)) {
      for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i] == shown[i]) continue;
        give(i, now[i]);
        shown[i] = now[i];
      }
      return;
    }
    shown = now;
    std::unordered_map<std::string, Signal<ListItem<T>>> kept;
    kept.reserve(now.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
      give(i, now[i]);
      if (auto it = slots.find(std::string(key(now[i]))); it != slots.end()) kept.insert(*it);
    }
    slots = std::move(kept);
    ++layout;
  }
};

template <class T>
struct KeyedRowProps {
  Signal<ListItem<T>> item;
  RowOf<T> row;
  bool operator==(const KeyedRowProps&) const = default;
};

template <class T>
Node keyed_row(const KeyedRowProps<T>& p) {
  return p.row(p.item.read());
}

// The element renders again only for a new layout.
template <class T>
struct KeyedBodyProps {
  std::shared_ptr<KeyedListState<T>> state;
  unsigned long layout = 0;
  bool operator==(const KeyedBodyProps&) const = default;
};

template <class T>
Node keyed_body(const KeyedBodyProps<T>& p) {
  const KeyedListState<T>& st = *p.state;
  Nodes rows;
  rows.reserve(st.shown.size());
  for (const T& item : st.shown) {
    std::string_view k = st.key(item);
    rows.push_back(component(keyed_row<T>, KeyedRowProps<T>{st.slots.at(std::string(k)), st.row}).key(k));
  }
  return el(st.tag).children(std::move(rows));
}

template <class T>
struct KeyedListProps {
  Signal<std::vector<T>> list;
  KeyOf<T> key;
  RowOf<T> row;
  Str tag;
  bool operator==(const KeyedListProps&) const = default;
};

template <class T>
Node keyed_list_view(const KeyedListProps<T>& p) {
  auto& state = use_hook([] { return std::make_shared<KeyedListState<T>>(); });
  state->key = p.key;
  state->row = p.row;
  state->tag = p.tag;
  state->follow(p.list.read());
  return component(keyed_body<T>, KeyedBodyProps<T>{state, state->layout});
}

}  // namespace detail

// The rows of list inside one `tag` element, each rendered by row and kept by key.
template <class T>
Node keyed_list(Signal<std::vector<T>> list, KeyOf<T> key, RowOf<T> row, Str tag) {
  return component(detail::keyed_list_view<T>,
                   detail::KeyedListProps<T>{std::move(list), key, row, std::move(tag)});
}

}  // namespace ui
