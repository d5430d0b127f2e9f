#include "gui/qt_shell.h"

#include <QCoreApplication>
#include <QThread>

namespace kestrova::gui {

bool QtShell::on_ui_thread() const {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void QtShell::post_to_ui(std::function<void()> call) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
  }
}

}  // namespace kestrova::gui
