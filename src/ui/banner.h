#pragma once
// The banner strip: one of the six pictures with a line of text over it.
#include <QWidget>

#include "ui/pictures.h"

namespace kestrova::ui {

class Banner : public QWidget {
  Q_OBJECT
 public:
  explicit Banner(QWidget* parent = nullptr);

  // The picture and the text on its tag.
  void set_picture(BannerPicture picture, const QString& tag);
  BannerPicture picture() const { return picture_; }
  void set_text(const QString& text);
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BannerPicture picture_ = BannerPicture::Start;
  QString tag_;
  QString text_;
};

}  // namespace kestrova::ui
