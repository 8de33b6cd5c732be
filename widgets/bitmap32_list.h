#pragma once

#include <vector>

#include "bitmap32.h"

// An ordered list of pictures a window carries with it.
class TBitmap32List {
  public:
    int Count() const { return int(items_.size()); }
    TBitmap32& Bitmap(int index) { return items_.at(std::size_t(index)); }
    const TBitmap32& Bitmap(int index) const { return items_.at(std::size_t(index)); }
    void Add(TBitmap32 bitmap) { items_.push_back(std::move(bitmap)); }

  private:
    std::vector<TBitmap32> items_;
};
