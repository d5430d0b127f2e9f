#pragma once
// The banner strip: one of the six pictures with a line of text over it.
#include <QWidget>

#include "gui/painted/pictures.h"

namespace kestrova::ui {

class Banner : public QWidget {
  Q_OBJECT
 public:
  explicit Banner(QWidget* parent = nullptr);

  // The picture and the text on its tag.
  void set_picture(window_logic::Banner picture, const QString& tag);
  window_logic::Banner picture() const { return picture_; }
  void set_text(const QString& text);
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  window_logic::Banner picture_ = window_logic::Banner::Start;
  QString tag_;
  QString text_;
};

}  // namespace kestrova::ui
