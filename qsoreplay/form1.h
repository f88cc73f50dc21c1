// The "Initial Setup" window: asks the operator's callsign and restores the
// backup when OK is pressed. The run itself lives in RestoreRun.
#pragma once

#include <string>

#include <QDialog>

#include "common/run_view.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qso::replay {

class TForm1 final : public QDialog, public RunView {
public:
    explicit TForm1(std::string data_dir, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* txtCallsign = nullptr;
    QPushButton* BitBtn1 = nullptr;

    bool AllowClose() const { return AllowClose_; }

    // RunView
    void show_message(std::string_view text) override;
    void show_error(std::string_view text) override;
    void note(std::string_view text) override;
    void close_window() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

public:
    // Escape would close a dialog behind the close query's back.
    void reject() override;

private:
    void FormCreate();
    bool FormCloseQuery() const { return AllowClose_; }
    // Typed small letters become capitals; returns true when the key was
    // replaced by its capital.
    bool txtCallsignKeyPress(QKeyEvent* key);
    void BitBtn1Click();

    std::string data_dir_;
    std::string start_dir_;
    bool AllowClose_ = false;
};

}  // namespace qso::replay
