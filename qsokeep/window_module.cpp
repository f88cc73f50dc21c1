// The library holding qsokeep's "Backing Up Data" window; the program loads
// it when a window will be shown.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qsokeep/form1.h"
#include "qsokeep/keep_command.h"
#include "ui/window_shell.h"

QSO_WINDOW_MAIN(int abi, int argc, char** argv) {
    // The program hands on its arguments as given: --verify is taken out
    // here, so that argv[1] is the data directory.
    const bool verify = argc > 1 && std::string_view(argv[1]) == qso::kVerifyOption;
    std::vector<char*> args(argv, argv + argc);
    if (verify) args.erase(args.begin() + 1);
    args.push_back(nullptr);
    return qso::ui::window_main(abi, static_cast<int>(args.size()) - 1, args.data(), "qsokeep",
                                [verify](const std::string& data_dir) -> std::unique_ptr<QWidget> {
                                    return std::make_unique<qso::keep::TForm1>(
                                        data_dir, qso::BackupOptions{.verify = verify, .on_write = {}});
                                });
}
