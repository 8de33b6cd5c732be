#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

#include "color32.h"

// A 32-bit bitmap: width x height colours, row-major, top row first.
class TBitmap32 {
  public:
    TBitmap32() = default;
    TBitmap32(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    QRect BoundsRect() const { return QRect(0, 0, width_, height_); }

    // Resizes to width x height (negative sizes count as 0). Every pixel is
    // zero afterwards when the size changed; an unchanged size keeps them.
    void SetSize(int width, int height);
    void Clear(TColor32 color = clBlack32);

    TColor32* Bits() { return pixels_.data(); }
    const TColor32* Bits() const { return pixels_.data(); }
    TColor32* ScanLine(int y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    const TColor32* ScanLine(int y) const {
        return pixels_.data() + std::size_t(y) * std::size_t(width_);
    }
    TColor32 Pixel(int x, int y) const { return ScanLine(y)[x]; }
    void SetPixel(int x, int y, TColor32 color) { ScanLine(y)[x] = color; }
    std::size_t PixelCount() const { return pixels_.size(); }

    // Opaque copy of every pixel, alpha included, at (x, y) in `target`,
    // cut off at the target's edges. `target` may be this bitmap: what is
    // drawn is the picture as it was before.
    void DrawTo(TBitmap32& target, int x, int y) const;
    // Copies `source` of this bitmap stretched onto `dest` of `target` with
    // nearest-neighbour sampling: destination pixel (x, y) takes source pixel
    // (sx + (x - dx) * sw / dw, sy + (y - dy) * sh / dh). Cut off at both
    // bitmaps' edges; `target` may be this bitmap, as above.
    void DrawTo(TBitmap32& target, const QRect& dest, const QRect& source) const;

    // The BMP layout of the exchange format; see bmp_file.h.
    void SaveToFile(const QString& fileName) const;
    void LoadFromFile(const QString& fileName);

    // A QImage over this bitmap's memory, valid while the bitmap is neither
    // resized nor destroyed. No pixel is copied.
    QImage ImageView() const;
    // Replaces size and pixels with `image` converted to ARGB32.
    void Assign(const QImage& image);

    bool operator==(const TBitmap32& other) const = default;

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<TColor32> pixels_;
};
