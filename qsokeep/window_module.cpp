// The library holding qsokeep's "Backing Up Data" window; the program loads
// it when a window will be shown.
#include <memory>
#include <string>

#include "qsokeep/form1.h"
#include "ui/window_shell.h"

QSO_WINDOW_MAIN(int abi, int argc, char** argv) {
    return qso::ui::window_main(abi, argc, argv, "qsokeep", [](const std::string& data_dir) -> std::unique_ptr<QWidget> {
        return std::make_unique<qso::keep::TForm1>(data_dir);
    });
}
