#pragma once
// The 规则 page: the export rules' fields, two a row, each with an example under it, and the
// buttons 返回配置 and 保存规则.
#include <windows.h>

#include <string>
#include <vector>

#include "win32/ui_kit.h"
#include "window_logic/window_view.h"

namespace kestrova::win32 {

class RulesPage {
 public:
  RulesPage(HWND parent, const Fonts& fonts);

  HWND page = nullptr;
  HWND group = nullptr;
  HWND back_button = nullptr;
  HWND save_button = nullptr;

  void layout(const RECT& area);
  void apply_fonts();
  // The first call makes the fields; every call sets their values.
  void show_fields(const std::vector<window_logic::RulesField>& fields);
  std::vector<std::string> values() const;

 private:
  struct Field {
    HWND caption = nullptr;
    HWND editor = nullptr;  // an Edit, or a drop-down list when `choices` is not empty
    HWND example = nullptr;
    std::vector<std::string> choices;  // the value of each item of the list
  };

  const Fonts& fonts_;
  std::vector<Field> fields_;
  RECT area_{};
};

}  // namespace kestrova::win32
