#include "tests/support/qt_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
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

std::string label_cut(const QLabel& label, const QWidget& form) {
    const QFontMetrics metrics(label.font());
    const int text_width = metrics.horizontalAdvance(label.text());
    const QRect place = label.geometry();
    if (place.width() < text_width) {
        return "label " + std::to_string(place.width()) + " px wide for text of " + std::to_string(text_width) + " px";
    }
    if (place.height() < metrics.height()) {
        return "label " + std::to_string(place.height()) + " px high for text of " + std::to_string(metrics.height()) + " px";
    }
    if (!form.rect().contains(place)) return "label reaches past the form's edge";
    return {};
}

std::string smaller_than_designed(const std::vector<DesignedSize>& widgets) {
    std::string out;
    for (const DesignedSize& d : widgets) {
        const std::string name = d.widget->objectName().toStdString();
        if (d.widget->width() < d.width || d.widget->height() < d.height) {
            out += name + " is " + std::to_string(d.widget->width()) + "x" + std::to_string(d.widget->height()) +
                   ", designed " + std::to_string(d.width) + "x" + std::to_string(d.height) + "; ";
        }
        const QWidget* parent = d.widget->isWindow() ? nullptr : d.widget->parentWidget();
        if (parent && !parent->rect().contains(d.widget->geometry())) out += name + " reaches past the window's edge; ";
    }
    return out;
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
