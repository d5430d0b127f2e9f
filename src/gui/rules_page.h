#pragma once
// The 规则 page: one field per rules.ini key, an example line under each, "保存规则" and
// "返回配置". The fields come from the controller; the page only lays them out.
#include <QWidget>
#include <string>
#include <vector>

#include "window_logic/window_view.h"

class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;

namespace kestrova::gui {

class RulesPage : public QWidget {
  Q_OBJECT
 public:
  explicit RulesPage(QWidget* parent = nullptr);

  QPushButton* save_button;
  QPushButton* back_button;

  void show_fields(const std::vector<window_logic::RulesField>& fields);
  std::vector<std::string> values() const;
  // The editor of a key, for tests: a QLineEdit or a QComboBox.
  QWidget* editor(const std::string& key) const;

 private:
  struct Field {
    std::string key;
    QLineEdit* text = nullptr;
    QComboBox* choice = nullptr;
  };
  QGridLayout* grid_;
  std::vector<Field> fields_;
};

}  // namespace kestrova::gui
