#pragma once

#include <QFont>

class QPushButton;
class QRect;
class QWidget;

namespace grave::ui {

// The font of every window and dialog, 11 pixels high. Liberation Sans stands
// in for Tahoma, which Linux does not ship.
QFont formFont();

// Moves a top-level window to the centre of its screen.
void centreOnScreen(QWidget& window);

// A push button of `parent` at `place`. Return never presses it: that is
// for the focused control.
QPushButton* makeButton(QWidget* parent, const char* caption, const QRect& place);

}  // namespace grave::ui
