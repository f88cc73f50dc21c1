// The library holding qsoreplay's "Initial Setup" window; the program loads
// it when a window will be shown.
#include <memory>
#include <string>

#include "qsoreplay/form1.h"
#include "ui/window_shell.h"

QSO_WINDOW_MAIN(int abi, int argc, char** argv) {
    return qso::ui::window_main(abi, argc, argv, "qsoreplay", [](const std::string& data_dir) -> std::unique_ptr<QWidget> {
        return std::make_unique<qso::replay::TForm1>(data_dir);
    });
}
