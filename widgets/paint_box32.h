#pragma once

#include <QWidget>

#include "bitmap32.h"

// A control that shows its back buffer from its top-left corner, 1:1 or
// enlarged by a whole factor, each pixel a square of that side.
class TPaintBox32 : public QWidget {
    Q_OBJECT
  public:
    explicit TPaintBox32(QWidget* parent = nullptr);

    TBitmap32& Buffer() { return buffer_; }
    const TBitmap32& Buffer() const { return buffer_; }
    // Shows the back buffer at once.
    void Repaint();
    // How many screen pixels a side each buffer pixel takes; 1 to start.
    void SetScale(int scale);
    int Scale() const { return scale_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TBitmap32 buffer_;
    int scale_ = 1;
};
