// kestrova-icons DIR: writes the program's icon into DIR as a freedesktop hicolor theme, PNGs from
// 16 to 256 px and, when Qt's SVG module is there, a scalable one, all from our own painter.
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

#ifdef KESTROVA_HAVE_SVG
#include <QSvgGenerator>
#endif

#include "gui/painted/pictures.h"

namespace {

constexpr const char* kIconName = "org.kestrova.Kestrova";

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: kestrova-icons DIR\n");
    return 1;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  bool ok = true;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder = root.filePath(QString("hicolor/%1x%1/apps").arg(size));
    ok &= QDir().mkpath(folder);
    ok &= kestrova::ui::application_icon_image(size).save(QDir(folder).filePath(QString(kIconName) + ".png"),
                                                          "PNG");
  }
#ifdef KESTROVA_HAVE_SVG
  const QString folder = root.filePath("hicolor/scalable/apps");
  ok &= QDir().mkpath(folder);
  QSvgGenerator svg;
  svg.setFileName(QDir(folder).filePath(QString(kIconName) + ".svg"));
  svg.setSize(QSize(64, 64));
  svg.setViewBox(QRect(0, 0, 64, 64));
  svg.setTitle("Kestrova");
  QPainter p;
  ok &= p.begin(&svg);
  kestrova::ui::paint_application_icon(p, 64);
  ok &= p.end();
#endif
  if (!ok) std::fprintf(stderr, "kestrova-icons: could not write every icon into %s\n", argv[1]);
  return ok ? 0 : 1;
}
