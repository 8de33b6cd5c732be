#include "paint_box32.h"

#include <QPainter>

TPaintBox32::TPaintBox32(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox32::Repaint() {
    repaint();
}

void TPaintBox32::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), palette().window());
    if (!buffer_.Empty()) painter.drawImage(0, 0, buffer_.ImageView());
    (void)event;
}
