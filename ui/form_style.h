// The look the tools' windows share: a fixed-size tool window on the button
// face colour, in the forms' small font, centred on the screen.
#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace qso::ui {

// Sets up `form` as a tool's main window: title, fixed client size, colours
// and font.
void style_main_form(QWidget& form, const QString& title, int width, int height);

// The forms' font at `pixel_size` (bold if asked).
QFont form_font(int pixel_size, bool bold = false);

void centre_on_screen(QWidget& form);

}  // namespace qso::ui
