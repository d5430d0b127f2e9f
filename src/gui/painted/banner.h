#pragma once
// The banner strip: one of the six pictures with a line of text over it.
#include <QWidget>

#include "gui/painted/pictures.h"

namespace kestrova::ui {

class Banner : public QWidget {
  Q_OBJECT
 public:
  explicit Banner(QWidget* parent = nullptr);

  void set_picture(BannerPicture picture);
  BannerPicture picture() const { return picture_; }
  void set_text(const QString& text);
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BannerPicture picture_ = BannerPicture::Start;
  QString text_;
};

}  // namespace kestrova::ui
