#pragma once
// The 配置 page: the settings group "宝贝采集设置" and "保存配置".
#include <QWidget>
#include <string>
#include <vector>

#include "settings/settings_store.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace kestrova::gui {

class ConfigPage : public QWidget {
  Q_OBJECT
 public:
  explicit ConfigPage(QWidget* parent = nullptr);

  QCheckBox* download_images;      // 选择框6 下载描述图片
  QCheckBox* taobao_only;          // 选择框7 只下载淘宝空间图片
  QComboBox* failure_handling;     // 组合框1
  QSpinBox* image_parallel;        // 图片同时下载数
  QRadioButton* link_keep;         // 单选框5 不处理描述中的超链接
  QRadioButton* link_remove;       // 单选框4 自动去除描述中超链接
  QRadioButton* link_replace;      // 单选框3 将描述中超链接替换为：
  QLineEdit* replacement_link;     // 编辑框4
  QRadioButton* kind_business;     // 单选框1 生成阿里巴巴商机助理数据包
  QRadioButton* kind_taobao;       // 单选框2 生成淘宝助理5.X数据
  QPushButton* save_button;        // 按钮4 保存配置
  QListWidget* local_keys;         // the app keys of the pairs kept on this computer
  QPushButton* add_key_button;     // 添加
  QPushButton* remove_key_button;  // 删除
  QPushButton* rules_button;       // 导出规则: opens the 规则 page

  // The controls as the settings store sees them, and back.
  SettingsPage page() const;
  void set_page(const SettingsPage& page);
  void set_local_keys(const std::vector<std::string>& appkeys);
  std::string selected_local_key() const;

 signals:
  // Any control a run reads live was changed by the user.
  void live_settings_changed();

 private:
  std::vector<QWidget*> controls_;  // one per setting control, in the table's order
  QButtonGroup* link_group_;
  QButtonGroup* kind_group_;
};

}  // namespace kestrova::gui
