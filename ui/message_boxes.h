// The modal boxes a run shows in window mode.
#pragma once

#include <string_view>

class QWidget;

namespace qso::ui {

// A plain message box with one OK button.
void show_message_box(QWidget* parent, std::string_view text);
// The box for an error that escaped a run.
void show_error_box(QWidget* parent, std::string_view text);

}  // namespace qso::ui
