/*
 * Pure placement arithmetic for the two layouts: looking up a button's row, centring the splash
 * picture, offsetting the bars, converting HIMETRIC sizes to pixels and keeping the window inside
 * the work area.
 */
#include "launcher/ui/SkinGeometry.h"

#include <cstdint>

namespace {

constexpr int kHimetricPerInch = 2540;

}  // namespace

const SkinButtonEntry* FindSkinButton(int id) {
  for (const SkinButtonEntry& button : kSkinButtons) {
    if (button.id == id) return &button;
  }
  return nullptr;
}

Spot CentredOrigin(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight) {
  // A 1920-pixel screen and an 800-pixel picture give x = 560.
  return {(screenWidth - pictureWidth) / 2, (screenHeight - pictureHeight) / 2};
}

Spot BarPosition(const Spot& splashOrigin, const Spot& barOffset) {
  return {splashOrigin.x + barOffset.x, splashOrigin.y + barOffset.y};
}

int HimetricToPixels(int himetric, int pixelsPerInch) {
  // The product is computed in 64 bits so that large sizes at high resolution cannot overflow int.
  std::int64_t product = static_cast<std::int64_t>(himetric) * pixelsPerInch;
  std::int64_t half = kHimetricPerInch / 2;
  // Rounds half away from zero: 1000 HIMETRIC at 96 dpi gives (96000 + 1270) / 2540 = 38, not the
  // truncated 37.
  return static_cast<int>(product >= 0 ? (product + half) / kHimetricPerInch : (product - half) / kHimetricPerInch);
}

Spot PlaceInWorkArea(const Box& reference, const Box& workArea, int width, int height) {
  // The window's centre is put on the reference's centre; each edge is then pushed back inside the
  // work area, left and top taking precedence.
  Spot at = {(reference.left + reference.right) / 2 - width / 2, (reference.top + reference.bottom) / 2 - height / 2};
  if (at.x < workArea.left) {
    at.x = workArea.left;
  } else if (at.x + width > workArea.right) {
    at.x = workArea.right - width;
  }
  if (at.y < workArea.top) {
    at.y = workArea.top;
  } else if (at.y + height > workArea.bottom) {
    at.y = workArea.bottom - height;
  }
  return at;
}
