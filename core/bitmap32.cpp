#include "bitmap32.h"

#include <algorithm>
#include <cstring>

#include "bmp_file.h"

TBitmap32::TBitmap32(int width, int height) {
    SetSize(width, height);
}

void TBitmap32::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    std::vector<TColor32>(std::size_t(width) * std::size_t(height), 0).swap(pixels_);
    width_ = width;
    height_ = height;
}

void TBitmap32::Clear(TColor32 color) {
    std::fill(pixels_.begin(), pixels_.end(), color);
}

void TBitmap32::DrawTo(TBitmap32& target, int x, int y) const {
    if (Empty() || target.Empty()) return;
    // Drawn onto itself, the rows would be copied over the ones still to be read.
    if (&target == this) return TBitmap32(*this).DrawTo(target, x, y);
    const QRect dest = QRect(x, y, width_, height_).intersected(target.BoundsRect());
    if (dest.isEmpty()) return;
    const int sx = dest.left() - x;
    const int sy = dest.top() - y;
    for (int row = 0; row < dest.height(); ++row)
        std::memcpy(target.ScanLine(dest.top() + row) + dest.left(), ScanLine(sy + row) + sx,
                    std::size_t(dest.width()) * sizeof(TColor32));
}

void TBitmap32::DrawTo(TBitmap32& target, const QRect& dest, const QRect& source) const {
    if (Empty() || target.Empty() || dest.isEmpty() || source.isEmpty()) return;
    if (&target == this) return TBitmap32(*this).DrawTo(target, dest, source);
    const QRect clip = dest.intersected(target.BoundsRect());
    if (clip.isEmpty()) return;
    const qint64 dw = dest.width(), dh = dest.height();
    const qint64 sw = source.width(), sh = source.height();
    // The source column of every target column, worked out once.
    std::vector<qint64> columns(std::size_t(clip.width()));
    for (int x = clip.left(); x <= clip.right(); ++x)
        columns[std::size_t(x - clip.left())] = source.left() + (qint64(x) - dest.left()) * sw / dw;
    bool allColumnsInside = true;
    for (const qint64 sx : columns) allColumnsInside = allColumnsInside && sx >= 0 && sx < width_;
    qint64 previousRow = -1;
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        const qint64 sy = source.top() + (qint64(y) - dest.top()) * sh / dh;
        if (sy < 0 || sy >= height_) continue;
        TColor32* dst = target.ScanLine(y);
        // An enlarged row repeats the row above it.
        if (sy == previousRow && allColumnsInside) {
            std::memcpy(dst + clip.left(), target.ScanLine(y - 1) + clip.left(),
                        std::size_t(clip.width()) * sizeof(TColor32));
            continue;
        }
        const TColor32* src = ScanLine(int(sy));
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const qint64 sx = columns[i];
            if (sx >= 0 && sx < width_) dst[clip.left() + int(i)] = src[sx];
        }
        previousRow = sy;
    }
}

void TBitmap32::SaveToFile(const QString& fileName) const {
    grave::saveBmpFile(*this, fileName);
}

void TBitmap32::LoadFromFile(const QString& fileName) {
    *this = grave::loadBitmapFile(fileName);
}

QImage TBitmap32::ImageView() const {
    if (Empty()) return QImage();
    return QImage(reinterpret_cast<const uchar*>(pixels_.data()), width_, height_,
                  qsizetype(width_) * 4, QImage::Format_ARGB32);
}

void TBitmap32::Assign(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SetSize(argb.width(), argb.height());
    for (int y = 0; y < height_; ++y)
        std::memcpy(ScanLine(y), argb.constScanLine(y), std::size_t(width_) * 4);
}
