/*
 * Paints a skinned progress bar inside a window whose class is a superclass of the system static
 * control. SetRange, SetPosition and SetDetail store their values and invalidate the window.
 * SetImages and SetFillRect only store theirs, so those changes show at the next repaint. WM_PAINT
 * and WM_PRINTCLIENT both reach Paint, which has Draw build the picture in an off-screen bitmap
 * and then copies it to the target in one BitBlt. Draw lays down the track first, then the left,
 * right and stretched middle fill pieces at offsets from ComputeFillPieces, then the centred
 * percentage and the right-aligned detail text.
 */
#include "launcher/ui/SkinProgressBar_win.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char kBarClassName[] = "Zv:SkinProgressBar";
constexpr COLORREF kTextColour = RGB(255, 255, 255);
// Space between the detail text and the right end of the bar.
constexpr int kDetailMargin = 8;

// Width, height and colour depth of a bitmap, all left at zero when the handle is null or
// GetObjectA fails.
struct ImageSize {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
};

ImageSize SizeOf(HBITMAP image) {
  BITMAP bm{};
  if (image == nullptr || ::GetObjectA(image, sizeof bm, &bm) == 0) return {};
  return {bm.bmWidth, bm.bmHeight, bm.bmBitsPixel};
}

// Copies (or stretches) one image into the rectangle; images with 32 bits per pixel are
// blended through their own alpha instead.
void DrawImage(HDC dc, HDC source, HBITMAP image, const ImageSize& size, int x, int y, int width, int height,
               bool stretch) {
  // A null image or an empty target rectangle draws nothing, which is how a missing piece or a
  // zero-width middle drops out of the bar.
  if (image == nullptr || width <= 0 || height <= 0) return;
  winlib::SelectScope select(source, image);
  // AlphaBlend always scales the whole source to the target rectangle, so the stretch flag has no
  // effect on 32-bit images; constant alpha 255 leaves only the per-pixel alpha.
  if (size.bitsPerPixel == 32) {
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::AlphaBlend(dc, x, y, width, height, source, 0, 0, size.width, size.height, blend);
  } else if (stretch) {
    ::StretchBlt(dc, x, y, width, height, source, 0, 0, size.width, size.height, SRCCOPY);
  } else {
    ::BitBlt(dc, x, y, width, height, source, 0, 0, SRCCOPY);
  }
}

}  // namespace

HWND SkinProgressBar::CreateBar(HWND parent, int id) {
  // Returns null when the superclass cannot be registered. The window starts hidden at zero size,
  // and the control id travels in the HMENU argument as Win32 expects for child windows.
  if (!RegisterSuperclass("STATIC", kBarClassName)) return nullptr;
  return Create(kBarClassName, parent, 0, 0, 0, 0, "", WS_CHILD, 0, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)));
}

void SkinProgressBar::SetImages(int trackId, int leftId, int middleId, int rightId, winlib::UniqueBitmap track,
                                winlib::UniqueBitmap left, winlib::UniqueBitmap middle, winlib::UniqueBitmap right) {
  trackId_ = trackId;
  leftId_ = leftId;
  middleId_ = middleId;
  rightId_ = rightId;
  track_ = std::move(track);
  left_ = std::move(left);
  middle_ = std::move(middle);
  right_ = std::move(right);
}

void SkinProgressBar::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  Invalidate();
}

// Does not invalidate: the new rectangle is used from the next repaint on.
void SkinProgressBar::SetFillRect(int left, int top, int right, int bottom) { fill_ = {left, top, right, bottom}; }

void SkinProgressBar::SetPosition(int position) {
  position_ = position;
  Invalidate();
}

void SkinProgressBar::SetDetail(const std::string& text) {
  // Equal text returns before invalidating, so setting the same detail on every progress tick
  // causes no repaint.
  if (text == detail_) return;
  detail_ = text;
  Invalidate();
}

void SkinProgressBar::Invalidate() {
  // Before the window exists the handle is null and the setters only store their values.
  if (Hwnd() != nullptr) ::InvalidateRect(Hwnd(), nullptr, TRUE);
}

LRESULT SkinProgressBar::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      // A WM_PAINT that carries a DC in wParam is painted straight into that DC; otherwise the DC
      // comes from a PaintScope on the window.
      if (wParam != 0) {
        Paint(reinterpret_cast<HDC>(wParam));
      } else {
        winlib::PaintScope paint(Hwnd());
        Paint(paint.Dc());
      }
      return 0;
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    default:
      return DefaultHandling(msg, wParam, lParam);
  }
}

void SkinProgressBar::Paint(HDC target) {
  RECT client{};
  ::GetClientRect(Hwnd(), &client);
  int width = client.right - client.left;
  int height = client.bottom - client.top;
  // A bar still at the zero size CreateBar gives it has nothing to draw, and no buffer is made.
  if (width <= 0 || height <= 0) return;
  // One off-screen picture and one copy: frequent position changes do not flicker.
  winlib::UniqueMemoryDc buffer(::CreateCompatibleDC(target));
  // The bitmap is made compatible with the target DC rather than the new memory DC, because a
  // fresh memory DC holds a one-pixel monochrome bitmap and a bitmap made to match it would have
  // no colour.
  winlib::UniqueBitmap canvas(::CreateCompatibleBitmap(target, width, height));
  if (!buffer || !canvas) return;
  {
    winlib::SelectScope select(buffer.Get(), canvas.Get());
    // The viewport is shifted by the client rectangle's origin so Draw can use client coordinates
    // while the pixels land at 0,0 in the canvas. The origin is then restored before the copy.
    POINT previousOrigin{};
    ::SetViewportOrgEx(buffer.Get(), -client.left, -client.top, &previousOrigin);
    Draw(buffer.Get(), client);
    ::SetViewportOrgEx(buffer.Get(), previousOrigin.x, previousOrigin.y, nullptr);
    ::BitBlt(target, client.left, client.top, width, height, buffer.Get(), 0, 0, SRCCOPY);
  }
}

void SkinProgressBar::Draw(HDC dc, const RECT& rect) {
  // All four ids must have been set through SetImages; until then (kUnset) nothing is drawn, not
  // even the percentage.
  if (trackId_ < 0 || leftId_ < 0 || middleId_ < 0 || rightId_ < 0) return;
  winlib::UniqueMemoryDc source(::CreateCompatibleDC(dc));
  if (!source) return;

  int rectWidth = rect.right - rect.left;
  int rectHeight = rect.bottom - rect.top;
  ImageSize track = SizeOf(track_.Get());
  // A 32-bit track is stretched over the whole client area. Any other track is copied at its own
  // size, clipped to the bar, e.g. a 300×20 track in a 250×30 bar copies 250×20 pixels.
  if (track.bitsPerPixel == 32) {
    DrawImage(dc, source.Get(), track_.Get(), track, rect.left, rect.top, rectWidth, rectHeight, true);
  } else {
    DrawImage(dc, source.Get(), track_.Get(), track, rect.left, rect.top, std::min(track.width, rectWidth),
              std::min(track.height, rectHeight), false);
  }

  int percent = ProgressPercent(position_, lower_, upper_);
  // A negative percent leaves only the track: no fill and no text.
  if (percent < 0) return;
  ImageSize left = SizeOf(left_.Get());
  ImageSize right = SizeOf(right_.Get());
  ImageSize middle = SizeOf(middle_.Get());
  // The end widths let ComputeFillPieces place the right end and the stretched middle between the
  // ends. The ends are drawn at their own size, and only the middle is stretched to
  // pieces.middleWidth.
  FillPieces pieces = ComputeFillPieces(position_, lower_, upper_, fill_, left.width, right.width);
  if (pieces.drawFill) {
    DrawImage(dc, source.Get(), left_.Get(), left, pieces.leftX, pieces.top, left.width, left.height, false);
    DrawImage(dc, source.Get(), right_.Get(), right, pieces.rightX, pieces.top, right.width, right.height, false);
    DrawImage(dc, source.Get(), middle_.Get(), middle, pieces.middleX, pieces.top, pieces.middleWidth, middle.height,
              true);
  }

  char text[8] = {};
  // "100%" needs five of the eight bytes; snprintf truncates anything longer instead of
  // overrunning the buffer.
  std::snprintf(text, sizeof text, "%d%%", percent);
  RECT textRect = rect;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, kTextColour);
  ::DrawTextA(dc, text, -1, &textRect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  if (!detail_.empty()) {
    RECT detailRect = rect;
    // The detail area is the whole client rectangle less kDetailMargin on the right. DT_NOPREFIX
    // keeps an ampersand in the text from being taken as an accelerator underline.
    detailRect.right -= kDetailMargin;
    ::DrawTextA(dc, detail_.c_str(), -1, &detailRect, DT_SINGLELINE | DT_RIGHT | DT_VCENTER | DT_NOPREFIX);
  }
}
