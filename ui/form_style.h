// The look the tools' windows share: a fixed-size tool window on the button
// face colour, in the forms' small font, centred on the screen.
#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QRect;
class QWidget;

namespace qso::ui {

// Sets up `form` as a tool's main window: title, fixed client size, colours
// and font.
void style_main_form(QWidget& form, const QString& title, int width, int height);

// The forms' font at `pixel_size` (bold if asked).
QFont form_font(int pixel_size, bool bold = false);

// Puts `label` at the place `designed` gives it, sized to its text in the
// font it has now, as a label that sizes itself does; never smaller than
// designed. The forms were laid out for a narrower font than most systems
// have, so a label kept at its designed size would cut its text.
void place_label(QLabel& label, const QRect& designed);

// Widens and heightens a fixed-size form, never shrinking it, so that
// `child` keeps the room to its right and below it that the design left
// around `designed` (the child's designed place).
void grow_to_fit(QWidget& form, const QWidget& child, const QRect& designed);

void centre_on_screen(QWidget& form);

}  // namespace qso::ui
