/*
 * Builds the settings page inside a vertical scroll area from window_logic::setting_controls(),
 * one widget per control. controls_ keeps them in table order, so page() and set_page() reach the
 * widget for control i by index through read_setting_controls and set_setting_controls. Named
 * members are looked up afterwards by object name, and findChild gives nullptr for a name the
 * table does not hold. A local-keys row, a notes box and the rules and save buttons follow, and
 * controls flagged live forward their change signals as live_settings_changed.
 */
#include "gui/config_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/command_widgets.h"
#include "gui/qt_text.h"
#include "window_logic/page_texts.h"
#include "window_logic/settings_controls.h"

namespace kestrova::gui {
namespace {

using window_logic::Command;
using K = window_logic::SettingKind;
namespace text = window_logic::text;

// A hint label in red, coloured through both its palette and a style sheet.
QLabel* hint(const char* text, QWidget* parent) {
  auto* label = new QLabel(u(text), parent);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, QColor(0xB0, 0x3A, 0x2E));
  label->setPalette(p);
  label->setStyleSheet("color: #b03a2e;");
  return label;
}

}  // namespace

ConfigPage::ConfigPage(QWidget* parent) : QWidget(parent) {
  // The page fits the window's default size; a smaller window scrolls it rather than squeezing it.
  auto* page_layout = new QVBoxLayout(this);
  page_layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width and never scrolls sideways, so only vertical
  // scrolling happens.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  page_layout->addWidget(scroll);
  auto* content = new QWidget(scroll);
  // With no background filled in, the page's own background shows through the scroll area.
  content->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  auto* outer = new QVBoxLayout(content);
  outer->setContentsMargins(10, 6, 10, 4);

  auto* group = new QGroupBox(from_table(text::kSettingsGroup), content);
  auto* grid = new QVBoxLayout(group);
  grid->setSpacing(5);
  grid->setContentsMargins(14, 12, 14, 8);

  // One widget per setting control, laid out line by line; a line without a text box ends in a
  // stretch, and two buttons of a group stand a little apart.
  link_group_ = new QButtonGroup(this);
  kind_group_ = new QButtonGroup(this);
  QHBoxLayout* line = nullptr;
  bool line_stretches = false;
  // Closes the current line: a line without a text box gets a trailing stretch so its widgets stay
  // left-aligned, while a text box, added with stretch 1, takes the spare width itself.
  auto end_line = [&] {
    if (line && !line_stretches) line->addStretch(1);
  };
  for (const window_logic::SettingControl& c : window_logic::setting_controls()) {
    // A new line starts when the control asks for one, and always for the first control.
    if (c.new_line || !line) {
      end_line();
      line = new QHBoxLayout;
      line_stretches = false;
      grid->addLayout(line);
    }
    QWidget* widget = nullptr;
    switch (c.kind) {
      case K::Title:
        // The title is bold through rich text in the label.
        widget = new QLabel("<b>" + from_table(c.caption) + "</b>", group);
        break;
      case K::Check: {
        auto* box = new QCheckBox(from_table(c.caption), group);
        if (c.live) connect(box, &QCheckBox::toggled, this, &ConfigPage::live_settings_changed);
        widget = box;
        break;
      }
      case K::Choice: {
        // Choices and numbers get their caption as a separate label before the box on the same
        // line.
        line->addWidget(new QLabel(from_table(c.caption), group));
        auto* box = new QComboBox(group);
        for (const std::string& choice : window_logic::choices_of(c)) box->addItem(q(choice));
        box->setCurrentIndex(-1);  // as designed: nothing chosen until the file is read
        box->setMinimumWidth(170);
        widget = box;
        break;
      }
      case K::Number: {
        line->addWidget(new QLabel(from_table(c.caption), group));
        auto* box = new QSpinBox(group);
        const window_logic::NumberRange range = window_logic::number_range(c);
        box->setRange(range.low, range.high);
        box->setValue(range.initial);
        if (c.live) connect(box, &QSpinBox::valueChanged, this, &ConfigPage::live_settings_changed);
        widget = box;
        break;
      }
      case K::Radio: {
        auto* button = new QRadioButton(from_table(c.caption), group);
        // Hyperlink radios join link_group_ and every other radio joins kind_group_; the group's
        // id for the button is c.value.
        QButtonGroup* buttons = c.group == window_logic::RadioGroup::Hyperlinks ? link_group_ : kind_group_;
        // A button gets 16 px of space before it only when its group already has a button and it
        // continues the current line.
        if (!buttons->buttons().isEmpty() && !c.new_line) line->addSpacing(16);
        buttons->addButton(button, c.value);
        if (c.live) connect(button, &QRadioButton::toggled, this, &ConfigPage::live_settings_changed);
        widget = button;
        break;
      }
      case K::Text: {
        auto* box = new QLineEdit(group);
        if (c.live) connect(box, &QLineEdit::textChanged, this, &ConfigPage::live_settings_changed);
        widget = box;
        line_stretches = true;
        break;
      }
    }
    // These object names are what the findChild lookups below rely on.
    widget->setObjectName(from_table(c.name));
    line->addWidget(widget, c.kind == K::Text ? 1 : 0);
    if (c.hint) line->addWidget(hint(c.hint, group));
    // Pushed in table order, which the index i in page() and set_page() depends on.
    controls_.push_back(widget);
  }
  end_line();
  // findChild searches all descendants, so widgets nested in the group box are found.
  download_images = findChild<QCheckBox*>(u("选择框6"));
  taobao_only = findChild<QCheckBox*>(u("选择框7"));
  failure_handling = findChild<QComboBox*>(u("组合框1"));
  image_parallel = findChild<QSpinBox*>(u("图片同时下载数"));
  link_keep = findChild<QRadioButton*>(u("单选框5"));
  link_remove = findChild<QRadioButton*>(u("单选框4"));
  link_replace = findChild<QRadioButton*>(u("单选框3"));
  replacement_link = findChild<QLineEdit*>(u("编辑框4"));
  kind_business = findChild<QRadioButton*>(u("单选框1"));
  kind_taobao = findChild<QRadioButton*>(u("单选框2"));

  // The pairs kept on this computer, used when the configuration address gives none: app keys only.
  auto* keys_row = new QHBoxLayout;
  keys_row->addWidget(new QLabel("<b>" + from_table(text::kLocalKeysTitle) + "</b>", group));
  local_keys = new QListWidget(group);
  local_keys->setToolTip(from_table(text::kLocalKeysTip));
  local_keys->setObjectName(u("本机密钥"));
  // Keys flow left to right and wrap, in a box one text line tall plus 12 px.
  local_keys->setFlow(QListView::LeftToRight);
  local_keys->setWrapping(true);
  local_keys->setSpacing(1);
  local_keys->setFixedHeight(local_keys->fontMetrics().height() + 12);
  keys_row->addWidget(local_keys, 1);
  // These two buttons get no object name.
  add_key_button = command_button(Command::AddLocalKey, nullptr, group);
  remove_key_button = command_button(Command::RemoveLocalKey, nullptr, group);
  keys_row->addWidget(add_key_button);
  keys_row->addWidget(remove_key_button);
  grid->addLayout(keys_row);

  auto* note = new QGroupBox(from_table(text::kNotesGroup), group);
  auto* note_layout = new QVBoxLayout(note);
  // The notes come joined with "\n" into one label.
  auto* note_text = new QLabel(q(text::notes_text("\n")), note);
  // Two short lines: unwrapped, the label keeps its height when the page is short.
  note_text->setWordWrap(false);
  note_layout->addWidget(note_text);
  grid->addWidget(note);

  auto* save_row = new QHBoxLayout;
  save_row->addStretch(1);
  rules_button = command_button(Command::OpenRulesPage, nullptr, group);
  rules_button->setMinimumWidth(100);
  rules_button->setToolTip(from_table(text::kRulesButtonTip));
  save_row->addWidget(rules_button);
  save_button = command_button(Command::SaveSettings, "按钮4", group);
  save_button->setMinimumWidth(100);
  save_row->addWidget(save_button);
  grid->addLayout(save_row);

  outer->addWidget(group);

  // The stretch keeps the group at the top of a taller page.
  outer->addStretch(1);
}

// The lambda is called for each control index; it always records whether the widget is enabled,
// then reads the value for its kind. The static_casts hold because controls_[i] was built for the
// control of that same kind.
SettingsPage ConfigPage::page() const {
  return window_logic::read_setting_controls([this](size_t i, const window_logic::SettingControl& c) {
    QWidget* w = controls_[i];
    window_logic::ControlValue v;
    v.enabled = w->isEnabled();
    switch (c.kind) {
      case K::Title:
        break;
      case K::Check:
      case K::Radio:
        v.checked = static_cast<QAbstractButton*>(w)->isChecked();
        break;
      case K::Choice:
        // With nothing chosen, index -1, currentText is empty.
        v.text = static_cast<QComboBox*>(w)->currentText().toStdString();
        break;
      case K::Number:
        v.number = static_cast<QSpinBox*>(w)->value();
        break;
      case K::Text:
        v.text = static_cast<QLineEdit*>(w)->text().toStdString();
        break;
    }
    return v;
  });
}

// Change signals are not blocked here, so setting a live control also emits live_settings_changed.
void ConfigPage::set_page(const SettingsPage& p) {
  window_logic::set_setting_controls(
      p, [this](size_t i, const window_logic::SettingControl& c, const window_logic::ControlValue& v) {
        QWidget* w = controls_[i];
        w->setEnabled(v.enabled);
        switch (c.kind) {
          case K::Title:
            break;
          case K::Check:
            static_cast<QAbstractButton*>(w)->setChecked(v.checked);
            break;
          case K::Radio:
            // The group keeps one button checked: checking the chosen one unchecks the others.
            if (!v.keep && v.checked) static_cast<QAbstractButton*>(w)->setChecked(true);
            break;
          case K::Choice: {
            auto* box = static_cast<QComboBox*>(w);
            // findText gives -1 for a text that is not among the choices, which clears the
            // selection.
            box->setCurrentIndex(box->findText(q(v.text)));
            break;
          }
          case K::Number:
            // QSpinBox clamps a value outside its range to the nearest bound.
            static_cast<QSpinBox*>(w)->setValue(v.number);
            break;
          case K::Text:
            static_cast<QLineEdit*>(w)->setText(q(v.text));
            break;
        }
      });
}

// The list is cleared and refilled in the given order.
void ConfigPage::set_local_keys(const std::vector<std::string>& appkeys) {
  local_keys->clear();
  for (const std::string& key : appkeys) local_keys->addItem(QString::fromStdString(key));
}

std::string ConfigPage::selected_local_key() const {
  const QListWidgetItem* item = local_keys->currentItem();
  // An item can stay current after being deselected, so it counts only while it is also selected;
  // otherwise the result is empty.
  return item && item->isSelected() ? item->text().toStdString() : std::string();
}

}  // namespace kestrova::gui
