// The window as a list of rows with their selection, a caption and the
// menus' enabled state.
#pragma once
#include <map>

#include "fakes/event_log.h"
#include "platform/window.h"

namespace sorvane::fakes {

class FakeWindow : public IWindow {
 public:
  explicit FakeWindow(EventLog& log) : log_(log) {}

  struct Row {
    std::string text;
    bool selected = false;
  };
  std::vector<Row> rows;
  std::string caption;
  bool closed = false;
  int list_width = 6108, list_height = 3444;
  int outer_width = 6360, outer_height = 5000;
  std::map<MenuItem, bool> enabled;  // absent: enabled, as at start
  std::vector<MenuItem> popups;

  bool Enabled(MenuItem m) const {
    auto it = enabled.find(m);
    return it == enabled.end() || it->second;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> r;
    for (const Row& row : rows) r.push_back(row.text);
    return r;
  }
  void Select(std::initializer_list<int> which) {
    for (int i : which) rows.at(i).selected = true;
  }

  void SetCaption(const std::string& s) override {
    caption = s;
    log_.Add("caption " + s);
  }
  void Close() override { closed = true; }
  void ListClear() override {
    rows.clear();
    log_.Add("clear");
  }
  void ListAdd(const std::string& row) override { rows.push_back({row, false}); }
  int ListCount() override { return static_cast<int>(rows.size()); }
  std::string ListText(int i) override { return rows.at(i).text; }
  bool ListSelected(int i) override { return rows.at(i).selected; }
  void ListSetSelected(int i, bool s) override { rows.at(i).selected = s; }
  void ListRemove(int i) override { rows.erase(rows.begin() + i); }
  void ListSetSize(int w, int h) override {
    list_width = w;
    list_height = h;
  }
  int OuterWidthTwips() override { return outer_width; }
  int OuterHeightTwips() override { return outer_height; }
  void EnableMenu(MenuItem item, bool e) override { enabled[item] = e; }
  void PopupMenuAtPointer(MenuItem menu) override {
    popups.push_back(menu);
    log_.Add("popup");
  }

 private:
  EventLog& log_;
};

}  // namespace sorvane::fakes
