// A page that records every evaluation and lets the test answer through the
// page end of its channel.
#pragma once

#include <string>
#include <vector>

#include "ui/page.hpp"

struct FakePage : ui::Page {
  struct Evaluation {
    std::string script;
    ui::Sender<ui::Json> page_end;
  };
  std::vector<Evaluation> evaluations;

  FakePage() { ui::set_current_page(this); }
  ~FakePage() override { ui::set_current_page(nullptr); }

  void apply(const std::string&) override {}
  ui::Receiver<ui::Json> eval(const std::string& script) override {
    auto [tx, rx] = ui::make_channel<ui::Json>();
    evaluations.push_back({script, std::move(tx)});
    return std::move(rx);
  }
};
