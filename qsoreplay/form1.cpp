#include "qsoreplay/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "common/data_paths.h"
#include "qsoreplay/restore_run.h"
#include "ui/form_style.h"
#include "ui/message_boxes.h"

namespace qso::replay {

TForm1::TForm1(std::string data_dir, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint),
      data_dir_(std::move(data_dir)),
      start_dir_(current_directory()) {
    ui::style_main_form(*this, "Initial Setup", 263, 128);

    // Children are owned by the form.
    Label1 = new QLabel("Please enter your callsign", this);
    Label1->setObjectName("Label1");
    Label1->setFont(ui::form_font(13, true));
    const QRect label_place(16, 24, 181, 16);
    ui::place_label(*Label1, label_place);
    ui::grow_to_fit(*this, *Label1, label_place);
    QPalette label_pal = Label1->palette();
    label_pal.setColor(QPalette::WindowText, QColor(0, 0, 128));  // navy
    Label1->setPalette(label_pal);

    txtCallsign = new QLineEdit(this);
    txtCallsign->setObjectName("txtCallsign");
    txtCallsign->setGeometry(16, 48, 121, 21);
    txtCallsign->setMaxLength(15);
    txtCallsign->installEventFilter(this);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(88, 96, 81, 25);
    // The default button: Enter in the edit box presses it.
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    setTabOrder(txtCallsign, BitBtn1);
    txtCallsign->setFocus();

    ui::centre_on_screen(*this);
    FormCreate();
}

void TForm1::FormCreate() { AllowClose_ = false; }

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
    if (watched == txtCallsign && e->type() == QEvent::KeyPress) {
        return txtCallsignKeyPress(static_cast<QKeyEvent*>(e));
    }
    return QDialog::eventFilter(watched, e);
}

bool TForm1::txtCallsignKeyPress(QKeyEvent* key) {
    const QString text = key->text();
    if (text.size() != 1 || text[0] < QChar('a') || text[0] > QChar('z')) return false;
    // Deliver the same key with its capital instead; pasted text never
    // passes here and so keeps its case.
    QKeyEvent upper(QEvent::KeyPress, key->key(), key->modifiers(), text.toUpper(),
                    key->isAutoRepeat(), static_cast<ushort>(key->count()));
    QCoreApplication::sendEvent(txtCallsign, &upper);
    return true;
}

void TForm1::BitBtn1Click() {
    if (AllowClose_) return;  // the run happens once
    const QByteArray callsign = txtCallsign->text().toLocal8Bit();
    RestoreRun run(data_dir_, start_dir_, std::string(callsign.constData(), callsign.size()), *this);
    run.run();
}

// The main window: once it is closed the application quits, after the
// running handler has returned.
void TForm1::closeEvent(QCloseEvent* e) { e->setAccepted(FormCloseQuery()); }

void TForm1::reject() {
    if (FormCloseQuery()) QDialog::reject();
}

void TForm1::show_message(std::string_view text) { ui::show_message_box(this, text); }
void TForm1::show_error(std::string_view text) { ui::show_error_box(this, text); }
void TForm1::note(std::string_view) {}

void TForm1::close_window() {
    // The run has ended; from here on the window may close.
    AllowClose_ = true;
    QDialog::close();
}

}  // namespace qso::replay
