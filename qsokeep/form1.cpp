#include "qsokeep/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>

#include "qsokeep/backup_run.h"
#include "common/data_paths.h"
#include "ui/form_style.h"
#include "ui/message_boxes.h"

namespace qso::keep {

TForm1::TForm1(std::string data_dir, BackupOptions options, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint),
      data_dir_(std::move(data_dir)),
      start_dir_(current_directory()),
      options_(std::move(options)) {
    ui::style_main_form(*this, "Backing Up Data", 287, 51);

    Label1 = new QLabel("About to Backup Data...", this);  // owned by the form
    Label1->setObjectName("Label1");
    Label1->setFont(ui::form_font(19, true));
    Label1->setForegroundRole(QPalette::WindowText);
    const QRect label_place(32, 16, 219, 24);
    ui::place_label(*Label1, label_place);
    ui::grow_to_fit(*this, *Label1, label_place);

    ui::centre_on_screen(*this);
}

bool TForm1::event(QEvent* e) {
    // Ask for activation when shown: a display without a window manager
    // would otherwise never activate the window, and the backup never start.
    if (e->type() == QEvent::Show) activateWindow();
    bool handled = QWidget::event(e);
    // The backup runs once, on the first activation; later activations (when
    // a message box closes) do not start it again.
    if (e->type() == QEvent::WindowActivate && !run_started_) {
        run_started_ = true;
        // Run once the activation has been handled: a run that closes the
        // window from inside the platform's show or activation crashes some
        // platforms (vnc).
        QMetaObject::invokeMethod(this, [this] { FormActivate(); }, Qt::QueuedConnection);
    }
    return handled;
}

void TForm1::FormActivate() {
    BackupRun run(data_dir_, start_dir_, *this, options_);
    run.run();
}

// The main window: once it is closed the application quits, after the
// running handler has returned.
void TForm1::closeEvent(QCloseEvent* e) { e->setAccepted(FormCloseQuery()); }

void TForm1::show_message(std::string_view text) { ui::show_message_box(this, text); }
void TForm1::show_error(std::string_view text) { ui::show_error_box(this, text); }
void TForm1::note(std::string_view) {}
void TForm1::close_window() { QWidget::close(); }

}  // namespace qso::keep
