#pragma once

#include <QPainterPath>
#include <QRectF>

namespace grave::demo {

// A headstone: straight sides and a round top as wide as the stone.
inline QPainterPath tombstone(const QRectF& r) {
    QPainterPath path;
    const qreal radius = r.width() / 2;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), r.width(), 2 * radius), 180, -180);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

}  // namespace grave::demo
