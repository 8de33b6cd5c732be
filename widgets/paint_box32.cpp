#include "paint_box32.h"

#include <QPainter>
#include <QRegion>

TPaintBox32::TPaintBox32(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox32::Repaint() {
    repaint();
}

void TPaintBox32::SetScale(int scale) {
    if (scale < 1 || scale == scale_) return;
    scale_ = scale;
    update();
}

void TPaintBox32::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Only what the buffer leaves uncovered is filled, and the buffer is shown
    // as a screen shows it, alpha ignored: a repaint is then one plain copy.
    const QRect shown(0, 0, buffer_.Width() * scale_, buffer_.Height() * scale_);
    const QRegion uncovered = QRegion(rect()) - QRegion(shown);
    for (const QRect& r : uncovered) painter.fillRect(r, palette().window());
    if (buffer_.Empty()) return;
    const QImage image(reinterpret_cast<const uchar*>(buffer_.Bits()), buffer_.Width(),
                       buffer_.Height(), qsizetype(buffer_.Width()) * 4, QImage::Format_RGB32);
    if (scale_ == 1) {
        painter.drawImage(0, 0, image);
        return;
    }
    // Nearest neighbour: every pixel stays sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(shown, image);
    (void)event;
}
