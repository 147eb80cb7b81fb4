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
// stable (an id, never the position). A key that occurs more than once is told
// apart by its occurrence: the second item of a key has a row of its own, kept
// as the second of that key.
#pragma once

#include <cstddef>
#include <functional>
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

// A row's place among the rows: its item's key and how many items before it in
// the list have the same key (0 for all but a repeated key).
struct SlotKey {
  std::string key;
  std::size_t nth = 0;
  bool operator==(const SlotKey&) const = default;
};
struct SlotKeyHash {
  std::size_t operator()(const SlotKey& k) const noexcept { return std::hash<std::string>{}(k.key) ^ k.nth; }
};

// The key the renderer keeps a row's component by: the item's key, with the
// occurrence after a NUL for a repeated one.
inline std::string row_key(std::string_view key, std::size_t nth) {
  std::string k(key);
  if (nth > 0) k.append(1, '\0').append(std::to_string(nth));
  return k;
}

// What a keyed list keeps between list writes: the items as last handed to the
// rows, each item's occurrence of its key, and one item signal per row.
template <class T>
struct KeyedListState {
  KeyOf<T> key = nullptr;
  RowOf<T> row = nullptr;
  Str tag;
  std::vector<T> shown;
  std::vector<std::size_t> nth;  // by position, as SlotKey::nth
  std::unordered_map<SlotKey, Signal<ListItem<T>>, SlotKeyHash> slots;
  unsigned long layout = 0;  // counts the writes that made rows come, go or move

  // Every position keeps its key, so every row keeps its slot.
  bool same_layout(const std::vector<T>& now) const {
    if (shown.size() != now.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i)
      if (!(now[i] == shown[i]) && key(now[i]) != key(shown[i])) return false;
    return true;
  }

  // Hands item i to its row, writing the row's signal only when it differs.
  void give(std::size_t i, const T& item) {
    ListItem<T> next{i, item};
    auto [it, fresh] = slots.try_emplace(SlotKey{std::string(key(item)), nth[i]}, next);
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
    nth.assign(now.size(), 0);
    std::unordered_map<std::string_view, std::size_t> seen;
    seen.reserve(now.size());
    for (std::size_t i = 0; i < now.size(); ++i) nth[i] = seen[key(now[i])]++;
    decltype(slots) kept;
    kept.reserve(now.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
      give(i, now[i]);
      if (auto it = slots.find(SlotKey{std::string(key(now[i])), nth[i]}); it != slots.end()) kept.insert(*it);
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
  for (std::size_t i = 0; i < st.shown.size(); ++i) {
    std::string_view k = st.key(st.shown[i]);
    const auto& slot = st.slots.at(SlotKey{std::string(k), st.nth[i]});
    Node row = component(keyed_row<T>, KeyedRowProps<T>{slot, st.row});
    rows.push_back(st.nth[i] == 0 ? std::move(row).key(k) : std::move(row).key(row_key(k, st.nth[i])));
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
