#pragma once

#include <QWidget>

#include "bitmap32.h"

// A control that shows its back buffer 1:1 from its top-left corner.
class TPaintBox32 : public QWidget {
    Q_OBJECT
  public:
    explicit TPaintBox32(QWidget* parent = nullptr);

    TBitmap32& Buffer() { return buffer_; }
    const TBitmap32& Buffer() const { return buffer_; }
    // Shows the back buffer at once.
    void Repaint();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TBitmap32 buffer_;
};
