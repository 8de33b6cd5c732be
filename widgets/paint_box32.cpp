#include "paint_box32.h"

#include <QPainter>
#include <QRegion>

TPaintBox32::TPaintBox32(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox32::Repaint() {
    repaint();
}

void TPaintBox32::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Only what the buffer leaves uncovered is filled, and the buffer is shown
    // as a screen shows it, alpha ignored: a repaint is then one plain copy.
    const QRegion uncovered = QRegion(rect()) - QRegion(buffer_.BoundsRect());
    for (const QRect& r : uncovered) painter.fillRect(r, palette().window());
    if (!buffer_.Empty())
        painter.drawImage(
            0, 0,
            QImage(reinterpret_cast<const uchar*>(buffer_.Bits()), buffer_.Width(),
                   buffer_.Height(), qsizetype(buffer_.Width()) * 4, QImage::Format_RGB32));
    (void)event;
}
