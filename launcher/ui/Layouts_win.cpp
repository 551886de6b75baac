/*
 * Switches the launcher window between its two layouts and paints whichever one mode_ last
 * recorded. The login layout selects the packed skin bitmap into the memory context, shapes the
 * window from it and places the page host and buttons. The update layout fills the screen, hides
 * those children and sets up two progress bars over the splash picture. CreateDrawingContext must
 * run before the first login layout, and LoadSplash before the update layout, because the bars are
 * placed from splashOrigin_.
 */
#include "launcher/ui/Layouts_win.h"

#include "launcher/ui/PackedBitmap_win.h"
#include "launcher/ui/SkinRegion_win.h"
#include "launcher/ui/SplashPicture_win.h"
#include "winlib/Module_win.h"

namespace {

// Cell indices in each button's image list; cell 0 is the normal image.
constexpr int kPressedImage = 1;
constexpr int kHoverImage = 2;

void PlaceAndShow(HWND child, const Box& box) {
  if (child == nullptr) return;
  ::SetWindowPos(child, nullptr, box.left, box.top, box.Width(), box.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(child, SW_SHOW);
}

void Hide(HWND child) {
  if (child != nullptr) ::ShowWindow(child, SW_HIDE);
}

// Falls back to the whole primary screen when the work-area query fails.
Box WorkArea() {
  RECT work{};
  if (!::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
    work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  }
  return {work.left, work.top, work.right, work.bottom};
}

// The bitmap loads at its own size (0, 0) as a DIB section; a failed load gives an empty owner.
winlib::UniqueBitmap LoadSection(HMODULE module, int id) {
  return winlib::UniqueBitmap(
      static_cast<HBITMAP>(::LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
}

}  // namespace

bool CreateSkinButton(winlib::BitmapButton& button, HWND parent, const SkinButtonEntry& entry) {
  // The image list is loaded before the button exists; if creation fails, the local owner releases
  // it.
  winlib::UniqueImageList images =
      winlib::BitmapButton::LoadImageList(winlib::AppModule::Instance(), entry.bitmap, entry.imageWidth);
  if (button.CreateButton(parent, entry.id) == nullptr) return false;
  button.SetImageList(std::move(images));
  button.SetHoverMode(true);
  button.SetImages(0, kPressedImage, kHoverImage);
  return true;
}

SkinLayout::~SkinLayout() {
  // The skin bitmap cannot be deleted while the context still holds it.
  if (skinDc_ && originalDcBitmap_ != nullptr) ::SelectObject(skinDc_.Get(), originalDcBitmap_);
}

bool SkinLayout::CreateDrawingContext() {
  skinDc_.Reset(::CreateCompatibleDC(nullptr));
  return static_cast<bool>(skinDc_);
}

bool SkinLayout::LoadSplash(HWND window) {
  // The origin is reset first, so any failure below leaves it at (0, 0).
  splashOrigin_ = {0, 0};
  if (!LoadResourcePicture(IDR_SPLASH, kDataResourceType, splash_, module_)) return false;
  winlib::WindowDc dc(window);
  int width = 0, height = 0;
  if (dc.Dc() == nullptr || !PicturePixelSize(splash_.Get(), dc.Dc(), width, height)) return false;
  // A 1024×768 screen and an 800×600 picture give the origin (112, 84).
  splashOrigin_ = CentredOrigin(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN), width, height);
  return true;
}

void SkinLayout::SetLayoutMode(HWND window, LayoutMode mode, const LayoutChildren& children) {
  if (mode == kUpdateLayout) {
    ApplyUpdateLayout(window, children);
  } else {
    ApplyLoginLayout(window, children);
  }
}

void SkinLayout::ApplyLoginLayout(HWND window, const LayoutChildren& children) {
  mode_ = kLoginLayout;
  winlib::UniqueBitmap skin = LoadPackedBitmap(IDR_SKIN, kDataResourceType, module_);
  BITMAP bm{};
  // If the skin, the context or the bitmap query fails, skin_, the size and the window shape all
  // stay as they were.
  if (skin && skinDc_ && ::GetObjectA(skin.Get(), sizeof bm, &bm) != 0) {
    HGDIOBJ previous = ::SelectObject(skinDc_.Get(), skin.Get());
    // Only the first selection records the context's original bitmap, which the destructor
    // restores. A later call would otherwise record the previous skin instead.
    if (originalDcBitmap_ == nullptr) originalDcBitmap_ = previous;
    skin_ = std::move(skin);  // releases the skin of the previous application
    width_ = bm.bmWidth;
    height_ = bm.bmHeight;
    // The colour of the skin's top-left pixel is passed as the key colour for building the window
    // outline.
    COLORREF key = ::GetPixel(skinDc_.Get(), 0, 0);
    winlib::UniqueRegion outline = CreateRegionFromBitmap(skin_.Get(), key);
    if (outline) {
      ::SetWindowPos(window, nullptr, 0, 0, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
      if (::SetWindowRgn(window, outline.Get(), FALSE)) outline.Release();  // the system owns it now
    }
  }

  PlaceAndShow(children.pageHost, kPageHostBox);
  for (int i = 0; i < kSkinButtonCount; ++i) PlaceAndShow(children.buttons[i], kSkinButtons[i].box);
  if (children.fileBar != nullptr) Hide(children.fileBar->Hwnd());
  if (children.totalBar != nullptr) Hide(children.totalBar->Hwnd());

  RECT own{};
  ::GetWindowRect(window, &own);
  Box work = WorkArea();
  // A hidden or minimised window's rectangle is no useful reference, so the window is centred on
  // the work area instead.
  bool hidden = !::IsWindowVisible(window) || ::IsIconic(window);
  Box reference = hidden ? work : Box{own.left, own.top, own.right, own.bottom};
  // With the work area {0, 0, 1920, 1040} and a 1000×600 skin, the window goes to (460, 220).
  Spot at = PlaceInWorkArea(reference, work, width_, height_);
  ::SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SkinLayout::ApplyUpdateLayout(HWND window, const LayoutChildren& children) {
  mode_ = kUpdateLayout;
  width_ = ::GetSystemMetrics(SM_CXSCREEN);
  height_ = ::GetSystemMetrics(SM_CYSCREEN);
  // A rectangle covering the whole screen replaces the skin-shaped region.
  winlib::UniqueRegion whole(::CreateRectRgn(0, 0, width_, height_));
  if (whole) {
    ::SetWindowPos(window, nullptr, 0, 0, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
    if (::SetWindowRgn(window, whole.Get(), FALSE)) whole.Release();
  }
  Hide(children.pageHost);
  for (HWND button : children.buttons) Hide(button);
  // Each bar is placed at splashOrigin_ plus its offset; without a loaded splash the origin is (0,
  // 0).
  SetUpBar(children.fileBar, kFileBarOffset);
  SetUpBar(children.totalBar, kTotalBarOffset);
  ::InvalidateRect(window, nullptr, TRUE);
}

void SkinLayout::SetUpBar(SkinProgressBar* bar, const Spot& offset) {
  if (bar == nullptr) return;
  // The fill sections load from module_, or from the launcher's own module when none is set.
  HMODULE module = module_ != nullptr ? module_ : winlib::AppModule::Instance();
  bar->SetImages(IDR_PROGRESS_TRACK, IDB_FILL_LEFT, IDB_FILL_MIDDLE, IDB_FILL_RIGHT,
                 LoadPackedBitmap(IDR_PROGRESS_TRACK, kDataResourceType, module_), LoadSection(module, IDB_FILL_LEFT),
                 LoadSection(module, IDB_FILL_MIDDLE), LoadSection(module, IDB_FILL_RIGHT));
  // The bar starts empty, on a 0 to 100 range.
  bar->SetRange(kBarLower, kBarUpper);
  bar->SetFillRect(kBarFillBox.left, kBarFillBox.top, kBarFillBox.right, kBarFillBox.bottom);
  bar->SetPosition(0);
  Spot at = BarPosition(splashOrigin_, offset);
  PlaceAndShow(bar->Hwnd(), {at.x, at.y, at.x + kBarWidth, at.y + kBarHeight});
}

void SkinLayout::Paint(HDC dc) const {
  if (mode_ == kLoginLayout) {
    // The login layout is the skin copied one to one from its context.
    if (skinDc_) ::BitBlt(dc, 0, 0, width_, height_, skinDc_.Get(), 0, 0, SRCCOPY);
    return;
  }
  // The update layout is a black screen with the splash picture at its origin, if a picture was
  // loaded.
  RECT all = {0, 0, width_, height_};
  ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  if (splash_) RenderPicture(splash_.Get(), dc, splashOrigin_.x, splashOrigin_.y);
}
