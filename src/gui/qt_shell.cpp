/*
 * Gives the controller's shell its three hooks into Qt's UI thread, all resting on the
 * QCoreApplication instance; without one, posted calls are dropped and on_ui_thread answers false.
 */
#include "gui/qt_shell.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace kestrova::gui {

bool QtShell::on_ui_thread() const {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void QtShell::post_to_ui(std::function<void()> call) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    // Queued, so the call runs later from the application thread's event loop, even when posted
    // from that thread.
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
  }
}

void QtShell::run_later_on_ui(std::chrono::milliseconds delay, std::function<void()> call) {
  if (QCoreApplication* app = QCoreApplication::instance()) QTimer::singleShot(delay, app, std::move(call));
}

}  // namespace kestrova::gui
