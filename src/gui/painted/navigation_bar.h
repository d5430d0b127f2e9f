#pragma once
// The Navigation bar: seven picture entries painted by us. A click reports the entry's number.
#include <QStringList>
#include <QWidget>

namespace kestrova::ui {

class NavigationBar : public QWidget {
  Q_OBJECT
 public:
  explicit NavigationBar(QWidget* parent = nullptr);

  // Entries are numbered from 1 in the order given; `icons` come from navigation_icon().
  void set_entries(const QStringList& texts);
  int entry_count() const { return static_cast<int>(texts_.size()); }
  QString entry_text(int number) const;
  // Tool tips shown over the entries (the keyboard shortcut, say); the entry text when none is set.
  void set_entry_tips(const QStringList& tips) { tips_ = tips; }
  // The product's name and the line under it, on the right where the entries leave room.
  void set_brand(const QString& name, const QString& line) {
    brand_ = name;
    brand_line_ = line;
  }
  QString entry_tip(int number) const;
  QRect entry_rect(int number) const;
  int entry_at(const QPoint& pos) const;  // 0 when none

  // The highlighted entry (the current page's); 0 for none.
  void set_current(int number);
  int current() const { return current_; }

  QSize sizeHint() const override;

 signals:
  void entry_clicked(int number);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QStringList texts_;
  QStringList tips_;
  QString brand_;
  QString brand_line_;
  int current_ = 0;
  int hover_ = 0;
  int pressed_ = 0;
};

}  // namespace kestrova::ui
