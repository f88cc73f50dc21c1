#include "ui/form_style.h"

#include <algorithm>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QRect>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace qso::ui {

namespace {

// The font the forms were designed for, or the system's sans font where it
// is absent.
QString form_font_family() {
    static const QString family =
        QFontDatabase::families().contains("MS Sans Serif") ? "MS Sans Serif" : "Sans Serif";
    return family;
}

}  // namespace

QFont form_font(int pixel_size, bool bold) {
    QFont font(form_font_family());
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    return font;
}

void style_main_form(QWidget& form, const QString& title, int width, int height) {
    form.setObjectName("Form1");
    // Tool windows do not end the application by default; this one is the
    // main window.
    form.setAttribute(Qt::WA_QuitOnClose, true);
    form.setWindowTitle(title);
    form.setFixedSize(width, height);
    form.setAutoFillBackground(true);
    QPalette pal = form.palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    form.setPalette(pal);
    form.setFont(form_font(11));
}

void place_label(QLabel& label, const QRect& designed) {
    const QSize text = label.sizeHint();
    label.setGeometry(designed.x(), designed.y(), std::max(designed.width(), text.width()),
                      std::max(designed.height(), text.height()));
}

void grow_to_fit(QWidget& form, const QWidget& child, const QRect& designed) {
    const int room_right = form.width() - (designed.x() + designed.width());
    const int room_below = form.height() - (designed.y() + designed.height());
    const QRect now = child.geometry();
    const int width = std::max(form.width(), now.x() + now.width() + room_right);
    const int height = std::max(form.height(), now.y() + now.height() + room_below);
    form.setFixedSize(width, height);
}

void centre_on_screen(QWidget& form) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        form.move(screen->availableGeometry().center() - form.rect().center());
    }
}

}  // namespace qso::ui
