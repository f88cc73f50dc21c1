#include "tests/support/qt_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

namespace qso::test {

MessageBoxWatcher::MessageBoxWatcher() : timer_(std::make_unique<QTimer>()) {
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { poll(); });
    timer_->start(20);
}

MessageBoxWatcher::~MessageBoxWatcher() = default;

void MessageBoxWatcher::poll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        seen_.push_back({box->text().toStdString(), box->icon() == QMessageBox::Critical});
        box->done(QMessageBox::Ok);
    }
}

bool wait_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace qso::test
