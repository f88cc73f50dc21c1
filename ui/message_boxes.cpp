#include "ui/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace qso::ui {

namespace {

QString from_bytes(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

void show_box(QWidget* parent, QMessageBox::Icon icon, std::string_view text) {
    QMessageBox box(icon, QApplication::applicationName(), from_bytes(text), QMessageBox::Ok, parent);
    box.setObjectName(icon == QMessageBox::Critical ? "ErrorBox" : "MessageBox");
    box.exec();
}

}  // namespace

void show_message_box(QWidget* parent, std::string_view text) {
    show_box(parent, QMessageBox::NoIcon, text);
}

void show_error_box(QWidget* parent, std::string_view text) {
    show_box(parent, QMessageBox::Critical, text);
}

}  // namespace qso::ui
