#pragma once

#include <QFont>

class QWidget;

namespace grave::ui {

// The font of every window and dialog, 11 pixels high. Liberation Sans stands
// in for Tahoma, which Linux does not ship.
QFont formFont();

// Moves a top-level window to the centre of its screen.
void centreOnScreen(QWidget& window);

}  // namespace grave::ui
