// The "Backing Up Data" window. It starts the backup on its first activation
// and closes itself when the run ends; the run itself lives in BackupRun.
#pragma once

#include <string>

#include <QWidget>

#include "common/run_view.h"
#include "qsokeep/backup_run.h"

class QLabel;

namespace qso::keep {

class TForm1 final : public QWidget, public RunView {
public:
    // `options`: the run's (--verify).
    explicit TForm1(std::string data_dir, BackupOptions options = {}, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;

    // RunView
    void show_message(std::string_view text) override;
    void show_error(std::string_view text) override;
    void note(std::string_view text) override;
    void close_window() override;

    bool run_started() const { return run_started_; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormActivate();
    bool FormCloseQuery() const { return true; }

    std::string data_dir_;
    std::string start_dir_;
    BackupOptions options_;
    bool run_started_ = false;
};

}  // namespace qso::keep
