#pragma once

#include <QScrollBar>

class QKeyEvent;

// Glyphane's page bar: one position a page, every position it reports a
// page change. Its keys go the way the pages do: Qt's horizontal bar takes
// Left and Right the wrong way round (Right goes to the page before), as it
// inverts its controls for the wheel.
class PageBar : public QScrollBar {
  public:
    PageBar(int pageCount, QWidget* parent);

    // Ends a press on an arrow or the thumb as the user's release would.
    // An arrow held down repeats on a timer that runs on while an error box
    // is up, and each repeat would fail again with a box of its own.
    void EndPress();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
