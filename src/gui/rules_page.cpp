/*
 * Builds the rules page: a scrolling group box holding a grid, then the back and save buttons
 * bound to controller commands. show_fields creates the editors on its first call with a non-empty
 * list and sets their values on every call; values() reads them back in that same order, so the
 * controller must pass the fields in one fixed order. editor() finds a field's widget by key.
 */
#include "gui/rules_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "gui/command_widgets.h"
#include "gui/qt_text.h"
#include "window_logic/page_texts.h"

namespace kestrova::gui {
namespace {}  // namespace

RulesPage::RulesPage(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, 8, 10, 8);
  // A small screen scrolls the fields rather than squeezing them.
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* group = new QGroupBox(from_table(window_logic::text::kRulesGroup));
  grid_ = new QGridLayout(group);
  grid_->setContentsMargins(14, 12, 14, 8);
  grid_->setHorizontalSpacing(8);
  grid_->setVerticalSpacing(2);
  // Grid columns run caption, editor, gap, caption, editor; the two editor columns take the spare
  // width and column 2 keeps at least 18 pixels between the pairs.
  grid_->setColumnStretch(1, 1);
  grid_->setColumnStretch(4, 1);
  grid_->setColumnMinimumWidth(2, 18);
  scroll->setWidget(group);
  outer->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  back_button = command_button(window_logic::Command::CloseRulesPage, nullptr, this);
  back_button->setMinimumWidth(100);
  save_button = command_button(window_logic::Command::SaveRules, nullptr, this);
  save_button->setMinimumWidth(100);
  buttons->addWidget(back_button);
  buttons->addWidget(save_button);
  outer->addLayout(buttons);
}

void RulesPage::show_fields(const std::vector<window_logic::RulesField>& fields) {
  if (fields_.empty()) {
    // Laid out once, two fields a row: caption and editor, the example under the editor.
    for (size_t i = 0; i < fields.size(); ++i) {
      const window_logic::RulesField& f = fields[i];
      // Each row of two fields uses three grid rows: caption and editor, example, spacer. For
      // example, field 5 gets row 6 and column 3, its editor at (6,4) and its example at (7,4),
      // with row 8 as the gap.
      const int row = static_cast<int>(i / 2) * 3;
      const int col = static_cast<int>(i % 2) * 3;
      auto* group = grid_->parentWidget();
      grid_->addWidget(new QLabel(q(f.caption) + QString::fromUtf8("："), group), row, col);
      Field field{f.key};
      // Without choices the field is free text; otherwise it is a combo box whose item text shows
      // the caption and whose item data holds the stored value.
      if (f.choices.empty()) {
        field.text = new QLineEdit(group);
        field.text->setObjectName(q(f.key));
        grid_->addWidget(field.text, row, col + 1);
      } else {
        field.choice = new QComboBox(group);
        field.choice->setObjectName(q(f.key));
        for (const window_logic::RulesChoice& c : f.choices) field.choice->addItem(q(c.caption), q(c.value));
        grid_->addWidget(field.choice, row, col + 1);
      }
      auto* example = new QLabel(q(f.example), group);
      example->setWordWrap(true);
      example->setStyleSheet("color: #7a7a7a;");
      QFont small = example->font();
      small.setPointSizeF(small.pointSizeF() * 0.9);
      example->setFont(small);
      grid_->addWidget(example, row + 1, col + 1);
      // The third row stays empty, an 8-pixel gap before the next pair.
      grid_->setRowMinimumHeight(row + 2, 8);
      fields_.push_back(field);
    }
  }
  // Values are matched to editors by position, not key, and only as far as both lists reach.
  for (size_t i = 0; i < fields.size() && i < fields_.size(); ++i) {
    Field& field = fields_[i];
    const QString value = q(fields[i].value);
    if (field.text) {
      field.text->setText(value);
      // A long value is shown from its start rather than its end.
      field.text->setCursorPosition(0);
      continue;
    }
    // Looked up by item data, so the stored value must match a choice's value, not its caption.
    int at = field.choice->findData(value);
    if (at < 0) {
      // A value the file holds that no choice stands for is shown as it is, to be put right.
      field.choice->addItem(value, value);
      // The added item stays, so later calls with the same value find it instead of adding
      // another.
      at = field.choice->count() - 1;
    }
    field.choice->setCurrentIndex(at);
  }
}

std::vector<std::string> RulesPage::values() const {
  std::vector<std::string> out;
  // A combo box reports its current item's data, the value, never the caption shown.
  for (const Field& f : fields_)
    out.push_back((f.text ? f.text->text() : f.choice->currentData().toString()).toStdString());
  return out;
}

QWidget* RulesPage::editor(const std::string& key) const {
  // The first field with the key wins; nullptr when no field has it.
  for (const Field& f : fields_)
    if (f.key == key) return f.text ? static_cast<QWidget*>(f.text) : f.choice;
  return nullptr;
}

}  // namespace kestrova::gui
