// Packing glyph boxes into an atlas page, shelf by shelf.
#include "Brix/Font.h"

#include <vector>

#include "Brix/Base.h"

namespace {
// One walk along the shelves of an atlas: the next place for a box of w x h, or false when the
// box fits neither the current shelf nor a new one.
struct ShelfCursor {
  int x = 0, y = 0, shelf = 0;
  bool Take(int w, int h, int width, int height, int* at_x, int* at_y) {
    if (x + w > width) {
      x = 0;
      y += shelf;
      shelf = 0;
    }
    if (x + w > width || y + h > height) return false;
    *at_x = x;
    *at_y = y;
    x += w;
    shelf = std::max(shelf, h);
    return true;
  }
  int Used() const { return y + shelf; }
};

// Walks every box not left out through a width x height atlas. Returns false at the first box
// that does not fit while a larger atlas is still allowed; a box that fits no allowed atlas is
// left out (its new shelf, if it started one, stays). *used is the height the shelves take.
bool MeasureShelves(const std::vector<int>& widths, const std::vector<int>& heights, int width, int height,
                    int max_side, std::vector<bool>* packed, int* used) {
  ShelfCursor cursor;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (!(*packed)[i]) continue;
    int x, y;
    if (cursor.Take(widths[i], heights[i], width, height, &x, &y)) continue;
    if (width * 2 <= max_side) return false;
    (*packed)[i] = false;  // no atlas the readers allow holds it: it draws nothing
  }
  *used = cursor.Used();
  return true;
}
}  // namespace

ShelfPacking PackShelves(const std::vector<int>& widths, const std::vector<int>& heights, int max_side) {
  const size_t n = widths.size();
  ShelfPacking p;
  p.x.assign(n, -1);
  p.y.assign(n, -1);
  std::vector<bool> packed(n);
  for (size_t i = 0; i < n; ++i) packed[i] = widths[i] > 0 && heights[i] > 0;
  int used = 0;
  while (!MeasureShelves(widths, heights, p.width, p.height, max_side, &packed, &used)) {
    p.width *= 2;
    p.height *= 2;
  }
  // Image sides are at least 4, and the texture coordinates assume the image's own size.
  while (p.height > 4 && used <= p.height / 2) p.height /= 2;
  ShelfCursor cursor;
  for (size_t i = 0; i < n; ++i) {
    if (!packed[i]) continue;
    const bool fits = cursor.Take(widths[i], heights[i], p.width, p.height, &p.x[i], &p.y[i]);
    ASSERT(fits);
  }
  return p;
}
