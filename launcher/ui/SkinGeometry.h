#pragma once

#include "launcher/base/ResourceIds.h"

// Where the two layouts put things, and the arithmetic that places the window. Rectangles
// have exclusive right and bottom edges.

// The window's two looks: the login layout (skin-shaped, the page and six buttons) and the
// update layout (full screen, the splash picture and two bars). The numbers are fixed.
enum LayoutMode : int { kLoginLayout = 0, kUpdateLayout = 1 };

struct Box {
  int left, top, right, bottom;
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
};

struct Spot {
  int x, y;
  bool operator==(const Spot& o) const { return x == o.x && y == o.y; }
};

// Login layout: the children in client coordinates of the launcher window.
constexpr Box kPageHostBox = {336, 208, 1004, 504};

// The portal address a link button opens (the close and minimise buttons open none).
enum class ButtonLink { None, Home, Pay, Service, Forum };

// One row per button, in creation order: command id, bitmap resource cut into cells of
// `imageWidth` (normal, pressed, hover), its place in the login layout, what it opens.
struct SkinButtonEntry {
  int id;
  int bitmap;
  int imageWidth;
  Box box;
  ButtonLink link;
};
constexpr SkinButtonEntry kSkinButtons[] = {
    {IDC_MINIMISE, IDB_MINIMISE, 20, {928, 86, 948, 106}, ButtonLink::None},
    {IDC_CLOSE, IDB_CLOSE, 20, {956, 86, 976, 106}, ButtonLink::None},
    {IDC_HOME, IDB_HOME, 117, {342, 145, 459, 196}, ButtonLink::Home},
    {IDC_PAY, IDB_PAY, 117, {459, 145, 576, 196}, ButtonLink::Pay},
    {IDC_SERVICE, IDB_SERVICE, 117, {763, 145, 880, 196}, ButtonLink::Service},
    {IDC_FORUM, IDB_FORUM, 117, {880, 145, 997, 196}, ButtonLink::Forum},
};
constexpr int kSkinButtonCount = sizeof kSkinButtons / sizeof kSkinButtons[0];

constexpr bool EveryButtonIsComplete() {
  for (const SkinButtonEntry& b : kSkinButtons) {
    if (b.id == 0 || b.bitmap == 0 || b.imageWidth <= 0 || b.box.Width() <= 0 || b.box.Height() <= 0) return false;
  }
  return true;
}
static_assert(EveryButtonIsComplete(), "every button needs an id, images and a place");

// The row of a command id; null for ids of no button.
const SkinButtonEntry* FindSkinButton(int id);

// Update layout: the bars sit on the splash picture's two slots.
constexpr int kBarWidth = 779;
constexpr int kBarHeight = 21;
constexpr Spot kFileBarOffset = {136, 670};
constexpr Spot kTotalBarOffset = {136, 710};
constexpr int kBarLower = 0;
constexpr int kBarUpper = 100;
constexpr Box kBarFillBox = {2, 2, 777, 19};

// Top-left corner that centres a picture on the screen (integer halves, toward zero).
Spot CentredOrigin(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight);

// Where a bar goes for a splash origin.
Spot BarPosition(const Spot& splashOrigin, const Spot& barOffset);

// HIMETRIC (0.01 mm) to pixels at `pixelsPerInch`, to the nearest pixel.
int HimetricToPixels(int himetric, int pixelsPerInch);

// Centre of the reference rectangle, then held inside the work area.
Spot PlaceInWorkArea(const Box& reference, const Box& workArea, int width, int height);
