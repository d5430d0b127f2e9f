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

#include "gui/qt_text.h"

namespace kestrova::gui {
namespace {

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
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  page_layout->addWidget(scroll);
  auto* content = new QWidget(scroll);
  content->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  auto* outer = new QVBoxLayout(content);
  outer->setContentsMargins(10, 6, 10, 4);

  auto* group = new QGroupBox(u("宝贝采集设置"), content);
  auto* grid = new QVBoxLayout(group);
  grid->setSpacing(5);
  grid->setContentsMargins(14, 12, 14, 8);

  auto* images_title = new QLabel(u("<b>描述图片</b>"), group);
  grid->addWidget(images_title);
  download_images = new QCheckBox(u("下载描述图片"), group);
  download_images->setObjectName(u("选择框6"));
  grid->addWidget(download_images);
  auto* only_row = new QHBoxLayout;
  taobao_only = new QCheckBox(u("只下载淘宝空间图片"), group);
  taobao_only->setObjectName(u("选择框7"));
  only_row->addWidget(taobao_only);
  only_row->addWidget(hint("（只有“下载描述图片”选择时才有效）", group));
  only_row->addStretch(1);
  grid->addLayout(only_row);
  auto* fail_row = new QHBoxLayout;
  fail_row->addWidget(new QLabel(u("描述图片下载失败处理方式："), group));
  failure_handling = new QComboBox(group);
  failure_handling->setObjectName(u("组合框1"));
  failure_handling->addItems({u(kFailureKeep), u(kFailureDelete), u(kFailureRetry)});
  failure_handling->setCurrentIndex(-1);  // as designed: nothing chosen until the file is read
  failure_handling->setMinimumWidth(170);
  fail_row->addWidget(failure_handling);
  fail_row->addWidget(hint("（建议选择带删除的选项）", group));
  fail_row->addStretch(1);
  grid->addLayout(fail_row);
  auto* parallel_row = new QHBoxLayout;
  parallel_row->addWidget(new QLabel(u("图片同时下载数："), group));
  image_parallel = new QSpinBox(group);
  image_parallel->setObjectName(u("图片同时下载数"));
  image_parallel->setRange(1, kMaxImageParallel);
  image_parallel->setValue(kDefaultImageParallel);
  parallel_row->addWidget(image_parallel);
  parallel_row->addWidget(hint("（每个宝贝的图片同时下载几张；1 为逐张下载）", group));
  parallel_row->addStretch(1);
  grid->addLayout(parallel_row);

  auto* links_title = new QLabel(u("<b>描述中的超链接</b>"), group);
  grid->addWidget(links_title);
  link_keep = new QRadioButton(u("不处理描述中的超链接"), group);
  link_keep->setObjectName(u("单选框5"));
  link_remove = new QRadioButton(u("自动去除描述中超链接"), group);
  link_remove->setObjectName(u("单选框4"));
  link_replace = new QRadioButton(u("将描述中超链接替换为："), group);
  link_replace->setObjectName(u("单选框3"));
  replacement_link = new QLineEdit(group);
  replacement_link->setObjectName(u("编辑框4"));
  link_group_ = new QButtonGroup(this);
  link_group_->addButton(link_keep, option_number(HyperlinkHandling::Leave));
  link_group_->addButton(link_remove, option_number(HyperlinkHandling::Remove));
  link_group_->addButton(link_replace, option_number(HyperlinkHandling::Replace));
  auto* link_row = new QHBoxLayout;
  link_row->addWidget(link_keep);
  link_row->addSpacing(16);
  link_row->addWidget(link_remove);
  link_row->addStretch(1);
  grid->addLayout(link_row);
  auto* replace_row = new QHBoxLayout;
  replace_row->addWidget(link_replace);
  replace_row->addWidget(replacement_link, 1);
  grid->addLayout(replace_row);

  auto* kind_title = new QLabel(u("<b>数据包类型</b>"), group);
  grid->addWidget(kind_title);
  kind_business = new QRadioButton(u("生成阿里巴巴商机助理数据包"), group);
  kind_business->setObjectName(u("单选框1"));
  kind_taobao = new QRadioButton(u("生成淘宝助理5.X数据"), group);
  kind_taobao->setObjectName(u("单选框2"));
  kind_group_ = new QButtonGroup(this);
  kind_group_->addButton(kind_business, option_number(OutputKind::BusinessAssistant));
  kind_group_->addButton(kind_taobao, option_number(OutputKind::TaobaoAssistant));
  auto* kind_row = new QHBoxLayout;
  kind_row->addWidget(kind_business);
  kind_row->addSpacing(16);
  kind_row->addWidget(kind_taobao);
  kind_row->addStretch(1);
  grid->addLayout(kind_row);

  // The pairs kept on this computer, used when the configuration address gives none: app keys only.
  auto* keys_row = new QHBoxLayout;
  keys_row->addWidget(new QLabel(u("<b>本机密钥</b>"), group));
  local_keys = new QListWidget(group);
  local_keys->setToolTip(u("配置地址未给出密钥时使用；只列出 App Key"));
  local_keys->setObjectName(u("本机密钥"));
  local_keys->setFlow(QListView::LeftToRight);
  local_keys->setWrapping(true);
  local_keys->setSpacing(1);
  local_keys->setFixedHeight(local_keys->fontMetrics().height() + 12);
  keys_row->addWidget(local_keys, 1);
  add_key_button = new QPushButton(u("添加"), group);
  remove_key_button = new QPushButton(u("删除"), group);
  keys_row->addWidget(add_key_button);
  keys_row->addWidget(remove_key_button);
  grid->addLayout(keys_row);

  auto* note = new QGroupBox(u("注意事项"), group);
  auto* note_layout = new QVBoxLayout(note);
  auto* note_text = new QLabel(u("1. 生成阿里巴巴商机助理数据包时，建议不要下载描述图片。\n"
                                 "2. 淘宝助理5.X数据包导入后，请补全宝贝属性、销售属性和运费设置后再上传。"),
                               note);
  // Two short lines: unwrapped, the label keeps its height when the page is short.
  note_text->setWordWrap(false);
  note_layout->addWidget(note_text);
  grid->addWidget(note);

  auto* save_row = new QHBoxLayout;
  save_row->addStretch(1);
  rules_button = new QPushButton(u("导出规则…"), group);
  rules_button->setMinimumWidth(100);
  rules_button->setToolTip(u("导出数据包前改价格、改标题、去违禁词"));
  save_row->addWidget(rules_button);
  save_button = new QPushButton(u("保存配置"), group);
  save_button->setObjectName(u("按钮4"));
  save_button->setMinimumWidth(100);
  save_row->addWidget(save_button);
  grid->addLayout(save_row);

  outer->addWidget(group);

  outer->addStretch(1);

  for (QCheckBox* box : {download_images, taobao_only}) {
    connect(box, &QCheckBox::toggled, this, &ConfigPage::live_settings_changed);
  }
  connect(link_group_, &QButtonGroup::idToggled, this, [this](int, bool) { emit live_settings_changed(); });
  connect(replacement_link, &QLineEdit::textChanged, this, &ConfigPage::live_settings_changed);
  connect(image_parallel, &QSpinBox::valueChanged, this, &ConfigPage::live_settings_changed);
}

// The buttons carry the stored numbers as their ids; none checked is Unset.
HyperlinkHandling ConfigPage::checked_hyperlink_handling() const {
  for (auto h : {HyperlinkHandling::Leave, HyperlinkHandling::Remove, HyperlinkHandling::Replace}) {
    if (link_group_->checkedId() == option_number(h)) return h;
  }
  return HyperlinkHandling::Unset;
}

SettingsPage ConfigPage::page() const {
  SettingsPage p;
  p.download_description_images = download_images->isChecked();
  p.taobao_only = taobao_only->isChecked();
  p.taobao_only_enabled = taobao_only->isEnabled();
  p.failure_handling_text = failure_handling->currentText().toStdString();
  p.hyperlink_choice = checked_hyperlink_handling();
  p.replacement_link = replacement_link->text().toStdString();
  p.business_assistant = kind_business->isChecked();
  p.image_parallel = image_parallel->value();
  return p;
}

void ConfigPage::set_page(const SettingsPage& p) {
  download_images->setChecked(p.download_description_images);
  taobao_only->setChecked(p.taobao_only);
  taobao_only->setEnabled(p.taobao_only_enabled);
  failure_handling->setCurrentIndex(
      failure_handling->findText(QString::fromStdString(p.failure_handling_text)));
  if (QAbstractButton* b = link_group_->button(option_number(p.hyperlink_choice))) b->setChecked(true);
  replacement_link->setText(QString::fromStdString(p.replacement_link));
  (p.business_assistant ? kind_business : kind_taobao)->setChecked(true);
  image_parallel->setValue(p.image_parallel);
}

void ConfigPage::set_local_keys(const std::vector<std::string>& appkeys) {
  local_keys->clear();
  for (const std::string& key : appkeys) local_keys->addItem(QString::fromStdString(key));
}

std::string ConfigPage::selected_local_key() const {
  const QListWidgetItem* item = local_keys->currentItem();
  return item && item->isSelected() ? item->text().toStdString() : std::string();
}

}  // namespace kestrova::gui
