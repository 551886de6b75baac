/*
 * Tests the launcher's skin code: packed bitmaps, BMP checks, colour-key outlines, the login and
 * update layouts, the skinned progress bar, the bitmap buttons, and the splash picture and logo
 * file. Capture paints into a 32-bit top-down DIB section and returns the pixels, so each check
 * compares plain pixel vectors. Each test runs inside SkinTest, which starts the app module and
 * COM before the test and shuts them down afterwards. LauncherLikeWindow, BarFixture and
 * ButtonFixture each build a HostWindow with the children under test, and the HostWindow records
 * every WM_COMMAND those children send.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestFiles_win.h"
#include "launcher/ui/BmpFile.h"
#include "launcher/ui/Layouts_win.h"
#include "launcher/ui/PackedBitmap_win.h"
#include "launcher/ui/SkinRegion_win.h"
#include "launcher/ui/SplashPicture_win.h"
#include "launcher/update/transfer/TransferRate.h"
#include "winlib/BitmapButton_win.h"
#include "winlib/Module_win.h"

namespace {

// Key colour passed to CreateRegionFromBitmap: pixels of exactly this colour fall outside the
// outline.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// Builds the path of a file in the launcher's resources folder, relative to the test sources.
std::string ArtPath(const char* name) {
  // Wine's drive Z: is the root of the Linux tree.
  return std::string("Z:") + TESTS_SOURCE_DIR + "/../launcher/resources/" + name;
}

std::vector<unsigned char> ReadArt(const char* name) {
  std::string bytes;
  // A failed read leaves bytes empty, so the caller gets an empty vector; size checks later in the
  // tests catch that.
  ReadWholeFile(ArtPath(name), bytes);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Pixels of whatever `paint` draws into a top-down 32-bit surface, as 0x00RRGGBB.
template <typename Paint>
std::vector<std::uint32_t> Capture(int width, int height, Paint paint) {
  BITMAPINFO info{};
  // The negative height makes the DIB top-down, so pixels[y * width + x] is row y counted from the
  // top; at 32 bits each pixel is one uint32.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  winlib::UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  winlib::UniqueBitmap surface(::CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height);
  // If the section cannot be made, the caller gets all zeros, which no comparison against real art
  // will match.
  if (!surface) return pixels;
  // Pre-filling with 0x5A lets a test tell pixels the paint left alone from pixels it painted
  // black.
  std::memset(bits, 0x5A, pixels.size() * 4);  // neither black nor any art colour
  {
    // The surface stays selected only for the paint and GdiFlush; the copy below reads the bits
    // after batched GDI work has landed.
    winlib::SelectScope select(dc.Get(), surface.Get());
    paint(dc.Get());
    ::GdiFlush();
  }
  std::memcpy(pixels.data(), bits, pixels.size() * 4);
  // Clears the top byte, which holds no colour, so captures compare on red, green and blue only.
  for (auto& p : pixels) p &= 0x00FFFFFF;
  return pixels;
}

std::vector<std::uint32_t> CaptureWindow(HWND hwnd, int width, int height) {
  // WM_PRINTCLIENT asks the window to paint its client area into the given DC, so a hidden window
  // can be captured.
  return Capture(width, height, [&](HDC dc) { ::SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), 0); });
}

std::vector<std::uint32_t> CaptureBitmap(HBITMAP bitmap, int width, int height) {
  return Capture(width, height, [&](HDC dc) {
    // The bitmap is selected into its own memory DC and blitted, because it cannot be selected
    // into the capture DC as well.
    winlib::UniqueMemoryDc source(::CreateCompatibleDC(dc));
    winlib::SelectScope select(source.Get(), bitmap);
    ::BitBlt(dc, 0, 0, width, height, source.Get(), 0, 0, SRCCOPY);
  });
}

// Returns a child's rectangle in its parent's client coordinates, the same space the layouts place
// children in.
Box ChildBox(HWND child) {
  RECT r{};
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right, r.bottom};
}

bool SameBox(const Box& a, const Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Inside-or-not of every pixel of a width x height area, from a region's rectangles.
std::vector<bool> RegionMask(HRGN region, int width, int height) {
  std::vector<bool> mask(static_cast<size_t>(width) * height, false);
  // A call with no buffer returns the size the region data needs.
  DWORD size = ::GetRegionData(region, 0, nullptr);
  std::vector<unsigned char> data(size);
  // If the size is zero or the second call does not fill the whole buffer, the mask stays all
  // false.
  if (size == 0 || ::GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data())) != size) return mask;
  const RGNDATA* rd = reinterpret_cast<const RGNDATA*>(data.data());
  const RECT* rects = reinterpret_cast<const RECT*>(rd->Buffer);
  for (DWORD i = 0; i < rd->rdh.nCount; ++i)
    for (LONG y = std::max(0L, rects[i].top); y < std::min<LONG>(height, rects[i].bottom); ++y)
      for (LONG x = std::max(0L, rects[i].left); x < std::min<LONG>(width, rects[i].right); ++x)
        mask[static_cast<size_t>(y) * width + x] = true;
  return mask;
}

// Each test gets a fresh app module and COM apartment; TearDown undoes them in the reverse order.
class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module is initialised before any window class is registered or any resource is loaded
    // from the test executable.
    winlib::AppModule::Init(::GetModuleHandleA(nullptr));
    ::CoInitialize(nullptr);
  }
  void TearDown() override {
    ::CoUninitialize();
    winlib::AppModule::Term();
  }
};

// ---------------------------------------------------------------------------------------

TEST_F(SkinTest, PackedResourcesBecomeSections) {
  struct Case {
    int id;
    int width, height;
  } cases[] = {{215, 1031, 524}, {231, 779, 21}};
  for (const Case& c : cases) {
    winlib::UniqueBitmap bitmap = LoadPackedBitmap(c.id, "DATA");
    ASSERT_TRUE(bitmap) << c.id;
    DIBSECTION ds{};
    // GetObject fills the whole DIBSECTION only when the handle is a DIB section, so the equality
    // proves LoadPackedBitmap made a section.
    ASSERT_EQ(::GetObjectA(bitmap.Get(), sizeof ds, &ds), static_cast<int>(sizeof ds)) << c.id;
    EXPECT_EQ(ds.dsBm.bmWidth, c.width);
    EXPECT_EQ(ds.dsBm.bmHeight, c.height);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 16);
  }
  // Three failures: an id that is absent, a resource that is not a packed block, and the right id
  // under another type name.
  EXPECT_FALSE(LoadPackedBitmap(999, "DATA"));  // missing
  EXPECT_FALSE(LoadPackedBitmap(216, "DATA"));  // a JPEG, not a packed block
  EXPECT_FALSE(LoadPackedBitmap(215, "OTHER"));
}

TEST_F(SkinTest, BitmapWhosePixelsRunPastTheDataIsRejected) {
  std::vector<unsigned char> track = ReadArt("progress_track.bmp");
  // The exact size pins the file, so removing one byte below makes the pixel data end one byte
  // short.
  ASSERT_EQ(track.size(), 32814u);
  EXPECT_TRUE(CreateBitmapFromBmpData(track.data(), track.size()));
  track.pop_back();
  EXPECT_FALSE(CreateBitmapFromBmpData(track.data(), track.size()));
  // Neither "BM" nor the stored size: rejected whatever follows.
  std::vector<unsigned char> renamed = ReadArt("progress_track.bmp");
  // Both the signature and a byte of the size stored at offset 2 are broken, so neither check can
  // accept the data.
  renamed[0] = 'X';
  renamed[2] ^= 1;
  EXPECT_FALSE(CreateBitmapFromBmpData(renamed.data(), renamed.size()));
}

TEST_F(SkinTest, SkinOutlineIsExactlyItsNonMagentaPixels) {
  winlib::UniqueBitmap skin = LoadPackedBitmap(215, "DATA");
  ASSERT_TRUE(skin);
  winlib::UniqueRegion outline = CreateRegionFromBitmap(skin.Get(), kMagenta);
  ASSERT_TRUE(outline);

  std::vector<unsigned char> bmp = ReadArt("skin.bmp");
  BmpLayout layout;
  ASSERT_TRUE(ReadBmpLayout(bmp.data(), bmp.size(), layout));
  const int width = layout.width, height = layout.height;
  // Rows of a 16-bit DIB are padded, so the stride comes from DibRowBytes rather than from width *
  // 2.
  const size_t stride = DibRowBytes(width, 16);
  std::vector<bool> mask = RegionMask(outline.Get(), width, height);
  int opaque = 0, mismatches = 0;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = bmp.data() + layout.pixelOffset + (height - 1 - y) * stride;  // bottom-up file
    for (int x = 0; x < width; ++x) {
      // Reads the little-endian 16-bit pixel; only the value 0x7C1F counts as key, and every other
      // value counts as art.
      bool isArt = (row[2 * x] | row[2 * x + 1] << 8) != 0x7C1F;
      opaque += isArt;
      // Every pixel must agree: art inside the region, key colour outside it.
      if (isArt != mask[static_cast<size_t>(y) * width + x]) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // This guards against a region that matches only because both the art and the region came out
  // empty.
  EXPECT_GT(opaque, width * height / 2);  // figure plus panel, not an empty outline
  EXPECT_FALSE(mask[0]);                  // the corner is the key colour
}

TEST_F(SkinTest, AllKeyImageGivesAnEmptyRegion) {
  winlib::UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  BITMAPINFO info{};
  // A 5 x 3 image at 24 bits; the positive height makes it bottom-up, which does not matter here
  // because every pixel is the same.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 5, 3, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  winlib::UniqueBitmap bitmap(::CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  ASSERT_TRUE(bitmap);
  unsigned char* p = static_cast<unsigned char*>(bits);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // At 3 bytes a pixel a row holds 15 bytes, and DIB rows are padded to a multiple of 4,
      // giving 16.
      unsigned char* px = p + y * 16 + 3 * x;  // rows of 15 bytes padded to 16
      // 24-bit pixels are stored blue, green, red, so 0xFF, 0x00, 0xFF is the magenta key.
      px[0] = 0xFF, px[1] = 0x00, px[2] = 0xFF;
    }
  winlib::UniqueRegion region = CreateRegionFromBitmap(bitmap.Get(), kMagenta);
  ASSERT_TRUE(region);
  RECT box{};
  // With every pixel keyed out, the region must still exist but contain nothing.
  EXPECT_EQ(::GetRgnBox(region.Get(), &box), NULLREGION);
}

// ---------------------------------------------------------------------------------------

class HostWindow : public winlib::Window {
 public:
  // Every WM_COMMAND received, in arrival order, as wParam and lParam pairs.
  std::vector<std::pair<WPARAM, LPARAM>> commands;
  bool CreateHost() {
    RegisterWindowClass("skin.test.host", CS_DBLCLKS, nullptr, nullptr, nullptr, nullptr);
    // The host is created without WS_VISIBLE, so it stays hidden unless the code under test shows
    // it.
    return Create("skin.test.host", nullptr, 0, 0, 300, 200, "host", WS_POPUP | WS_CLIPCHILDREN, 0, nullptr) != nullptr;
  }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND) {
      commands.emplace_back(wParam, lParam);
      return 0;
    }
    return DefaultHandling(msg, wParam, lParam);
  }
};

// Mirrors the launcher's main window: a host with a page host, the skin buttons, two bars and a
// layout, all wired into children.
struct LauncherLikeWindow {
  HostWindow host;
  HWND pageHost = nullptr;
  winlib::BitmapButton buttons[kSkinButtonCount];
  SkinProgressBar fileBar, totalBar;
  SkinLayout layout;
  LayoutChildren children;

  bool Create() {
    // Stops at the first child that fails; the layout's drawing context is made only once every
    // child exists.
    if (!host.CreateHost()) return false;
    // A hidden, zero-sized child; the layout gives it its box and visibility.
    pageHost = ::CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 0, 0, host.Hwnd(), nullptr, nullptr, nullptr);
    children.pageHost = pageHost;
    for (int i = 0; i < kSkinButtonCount; ++i) {
      if (!CreateSkinButton(buttons[i], host.Hwnd(), kSkinButtons[i])) return false;
      children.buttons[i] = buttons[i].Hwnd();
    }
    // The two bars get child ids 147 and 150 under the host.
    if (!fileBar.CreateBar(host.Hwnd(), 147) || !totalBar.CreateBar(host.Hwnd(), 150)) return false;
    children.fileBar = &fileBar;
    children.totalBar = &totalBar;
    return layout.CreateDrawingContext();
  }
};

TEST_F(SkinTest, LoginLayoutShapesPlacesAndCentres) {
  LauncherLikeWindow w;
  ASSERT_TRUE(w.Create());
  EXPECT_TRUE(w.layout.LoadSplash(w.host.Hwnd()));
  // In the login layout the window takes the size of the skin, 1031 x 524, the dimensions of
  // packed resource 215.
  w.layout.SetLayoutMode(w.host.Hwnd(), kLoginLayout, w.children);

  RECT rect{};
  ::GetWindowRect(w.host.Hwnd(), &rect);
  EXPECT_EQ(rect.right - rect.left, 1031);
  EXPECT_EQ(rect.bottom - rect.top, 524);
  RECT work{};
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // The expected origin comes from PlaceInWorkArea, given the work area both times.
  Spot centred = PlaceInWorkArea({work.left, work.top, work.right, work.bottom},
                                 {work.left, work.top, work.right, work.bottom}, 1031, 524);
  EXPECT_EQ(rect.left, centred.x);
  EXPECT_EQ(rect.top, centred.y);

  // GetWindowRgn copies the window's region into an existing region, so an empty one is made
  // first.
  winlib::UniqueRegion shape(::CreateRectRgn(0, 0, 0, 0));
  ASSERT_NE(::GetWindowRgn(w.host.Hwnd(), shape.Get()), ERROR);
  winlib::UniqueRegion expected = CreateRegionFromBitmap(w.layout.SkinBitmap(), kMagenta);
  EXPECT_TRUE(::EqualRgn(shape.Get(), expected.Get()));
  // The skin is 16 bits a pixel, so only the top 5 bits of each channel survive; the mask compares
  // just those.
  EXPECT_EQ(::GetPixel(w.layout.SkinDc(), 0, 0) & 0xF8F8F8, kMagenta & 0xF8F8F8);

  const Box boxes[kSkinButtonCount] = {{928, 86, 948, 106},  {956, 86, 976, 106},  {342, 145, 459, 196},
                                       {459, 145, 576, 196}, {763, 145, 880, 196}, {880, 145, 997, 196}};
  EXPECT_TRUE(SameBox(ChildBox(w.pageHost), kPageHostBox));
  // IsWindowVisible is false for a child whenever its parent is hidden, so the page host must be
  // visible only if the host is.
  EXPECT_TRUE(::IsWindowVisible(w.pageHost) || !::IsWindowVisible(w.host.Hwnd()));
  for (int i = 0; i < kSkinButtonCount; ++i) {
    EXPECT_TRUE(SameBox(ChildBox(w.buttons[i].Hwnd()), boxes[i])) << kSkinButtons[i].id;
    // The WS_VISIBLE style bit is checked instead, so the result does not depend on whether the
    // host is shown.
    EXPECT_TRUE(::GetWindowLongA(w.buttons[i].Hwnd(), GWL_STYLE) & WS_VISIBLE) << kSkinButtons[i].id;
  }
  // Both bars belong to the update layout and stay hidden at login.
  EXPECT_FALSE(::GetWindowLongA(w.fileBar.Hwnd(), GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(::GetWindowLongA(w.totalBar.Hwnd(), GWL_STYLE) & WS_VISIBLE);
  EXPECT_TRUE(w.layout.AllowsWindowMove());

  // The painted login layout is the skin itself.
  std::vector<std::uint32_t> painted = Capture(1031, 524, [&](HDC dc) { w.layout.Paint(dc); });
  // A second copy: the layout's own is selected into its context and cannot be selected again.
  winlib::UniqueBitmap copy = LoadPackedBitmap(215, "DATA");
  std::vector<std::uint32_t> skin = CaptureBitmap(copy.Get(), 1031, 524);
  EXPECT_TRUE(painted == skin);
}

TEST_F(SkinTest, UpdateLayoutFillsTheScreenWithBarsOnTheSplash) {
  LauncherLikeWindow w;
  ASSERT_TRUE(w.Create());
  ASSERT_TRUE(w.layout.LoadSplash(w.host.Hwnd()));
  const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN), screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
  Spot origin = w.layout.SplashOrigin();
  // The 1024 x 768 splash is centred on the screen: on 1920 x 1080 that is ((1920 - 1024) / 2,
  // (1080 - 768) / 2) = (448, 156).
  EXPECT_EQ(origin, CentredOrigin(screenWidth, screenHeight, 1024, 768));
  if (screenWidth == 1920 && screenHeight == 1080) {
    EXPECT_EQ(origin, (Spot{448, 156}));
  }

  w.layout.SetLayoutMode(w.host.Hwnd(), kLoginLayout, w.children);
  // Going through the login layout first checks that switching from it leaves nothing behind.
  w.layout.SetLayoutMode(w.host.Hwnd(), kUpdateLayout, w.children);
  RECT rect{};
  ::GetWindowRect(w.host.Hwnd(), &rect);
  // The update layout covers the whole screen, from (0, 0) to its full width and height.
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, screenWidth);
  EXPECT_EQ(rect.bottom, screenHeight);
  EXPECT_FALSE(w.layout.AllowsWindowMove());
  EXPECT_FALSE(::GetWindowLongA(w.pageHost, GWL_STYLE) & WS_VISIBLE);
  for (auto& button : w.buttons) EXPECT_FALSE(::GetWindowLongA(button.Hwnd(), GWL_STYLE) & WS_VISIBLE);
  // Each bar sits at a fixed offset from the splash origin and takes the 779 x 21 size of the
  // track art.
  Spot file = BarPosition(origin, kFileBarOffset), total = BarPosition(origin, kTotalBarOffset);
  EXPECT_TRUE(SameBox(ChildBox(w.fileBar.Hwnd()), {file.x, file.y, file.x + 779, file.y + 21}));
  EXPECT_TRUE(SameBox(ChildBox(w.totalBar.Hwnd()), {total.x, total.y, total.x + 779, total.y + 21}));
  EXPECT_TRUE(::GetWindowLongA(w.fileBar.Hwnd(), GWL_STYLE) & WS_VISIBLE);
  // The update layout gives the file bar a range with an upper bound of 100 and starts the total
  // bar at 0.
  EXPECT_EQ(w.fileBar.Upper(), 100);
  EXPECT_EQ(w.totalBar.Position(), 0);

  // Black around the picture, the picture at its origin.
  std::vector<std::uint32_t> painted = Capture(screenWidth, screenHeight, [&](HDC dc) { w.layout.Paint(dc); });
  // Both screen corners lie outside the centred picture and are painted black.
  EXPECT_EQ(painted[0], 0u);
  EXPECT_EQ(painted[static_cast<size_t>(screenHeight - 1) * screenWidth + screenWidth - 1], 0u);
  // A point 100 rows down and 512 columns across from the origin, the middle of the 1024-wide
  // picture, must be picture rather than black.
  EXPECT_NE(painted[static_cast<size_t>(origin.y + 100) * screenWidth + origin.x + 512], 0u);

  // Back to the login layout on a hidden window: centred in the work area again.
  w.layout.SetLayoutMode(w.host.Hwnd(), kLoginLayout, w.children);
  ::GetWindowRect(w.host.Hwnd(), &rect);
  EXPECT_EQ(rect.right - rect.left, 1031);
  RECT work{};
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // Centred again: with a work area from 0 to 1920 that gives 960 - 515 = 445.
  EXPECT_EQ(rect.left, (work.left + work.right) / 2 - 1031 / 2);
  EXPECT_FALSE(::GetWindowLongA(w.fileBar.Hwnd(), GWL_STYLE) & WS_VISIBLE);
}

TEST_F(SkinTest, MissingSkinKeepsThePreviousSizeAndShape) {
  LauncherLikeWindow w;
  ASSERT_TRUE(w.Create());
  ::SetWindowRgn(w.host.Hwnd(), ::CreateEllipticRgn(0, 0, 300, 200), FALSE);
  winlib::UniqueRegion before(::CreateRectRgn(0, 0, 0, 0));
  ::GetWindowRgn(w.host.Hwnd(), before.Get());

  // kernel32 holds none of the skin resources, so every image load in the layout fails.
  w.layout.SetResourceModule(::GetModuleHandleA("kernel32.dll"));  // has none of the images
  w.layout.SetLayoutMode(w.host.Hwnd(), kLoginLayout, w.children);
  RECT rect{};
  ::GetWindowRect(w.host.Hwnd(), &rect);
  EXPECT_EQ(rect.right - rect.left, 300);
  EXPECT_EQ(rect.bottom - rect.top, 200);
  winlib::UniqueRegion after(::CreateRectRgn(0, 0, 0, 0));
  ::GetWindowRgn(w.host.Hwnd(), after.Get());
  EXPECT_TRUE(::EqualRgn(before.Get(), after.Get()));
  // The buttons still get their login boxes even though the skin did not load.
  EXPECT_TRUE(SameBox(ChildBox(w.buttons[0].Hwnd()), {928, 86, 948, 106}));  // children placed all the same

  // The update layout without images: the bars skip the missing pieces and still count.
  w.layout.SetLayoutMode(w.host.Hwnd(), kUpdateLayout, w.children);
  w.fileBar.SetPosition(50);
  // The capture goes through WM_PRINTCLIENT, so the bar paints even while the host is hidden.
  std::vector<std::uint32_t> bar = CaptureWindow(w.fileBar.Hwnd(), 779, 21);
  int white = 0;
  // White pixels show that the bar still drew its text over whatever it could paint.
  for (std::uint32_t p : bar) white += p == 0xFFFFFF;
  EXPECT_GT(white, 0);
}

// ---------------------------------------------------------------------------------------

struct BarFixture {
  HostWindow host;
  SkinProgressBar bar;
  // Without images only the range and fill rectangle are set, which lets a test check what the bar
  // draws when its ids are unset.
  bool Create(bool withImages) {
    if (!host.CreateHost() || !bar.CreateBar(host.Hwnd(), 147)) return false;
    ::SetWindowPos(bar.Hwnd(), nullptr, 0, 0, 779, 21, SWP_NOZORDER | SWP_NOACTIVATE);
    if (withImages) {
      auto section = [](int id) {
        // LR_CREATEDIBSECTION loads the bitmap resources as DIB sections, the same kind
        // LoadPackedBitmap returns for the track.
        return winlib::UniqueBitmap(static_cast<HBITMAP>(
            ::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
      };
      bar.SetImages(231, 205, 207, 206, LoadPackedBitmap(231, "DATA"), section(205), section(207), section(206));
    }
    bar.SetRange(0, 100);
    // The fill runs from x = 2 to x = 777, leaving a 2-pixel border around it inside the 779 x 21
    // bar.
    bar.SetFillRect(2, 2, 777, 19);
    return true;
  }
};

TEST_F(SkinTest, BarPixelsFollowThePosition) {
  BarFixture f;
  ASSERT_TRUE(f.Create(true));
  winlib::UniqueBitmap trackImage = LoadPackedBitmap(231, "DATA");
  std::vector<std::uint32_t> track = CaptureBitmap(trackImage.Get(), 779, 21);
  // Row 4 lies inside the fill rectangle, which spans rows 2 to 18.
  const int row = 4;
  const int textFrom = 330, textTo = 450;  // the centred percentage covers every fill row here
  auto at = [](const std::vector<std::uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * 779 + x]; };
  // Takes the fill colour from a full bar at x = 200; the ASSERT_NE after it makes sure fill and
  // track differ there, so every case can tell them apart.
  const std::uint32_t gold = [&] {
    f.bar.SetPosition(100);
    return at(CaptureWindow(f.bar.Hwnd(), 779, 21), 200, row);
  }();
  ASSERT_NE(gold, at(track, 200, row));

  struct Case {
    int position;
    int goldFrom, goldTo;  // gold over [goldFrom, goldTo) on the row, track elsewhere
  } cases[] = {{0, 0, 0}, {1, 2, 9}, {-7, 2, 4}, {50, 2, 389}, {100, 2, 777}, {180, 2, 777}};
  for (const Case& c : cases) {
    f.bar.SetPosition(c.position);
    std::vector<std::uint32_t> px = CaptureWindow(f.bar.Hwnd(), 779, 21);
    for (int x = 0; x < 779; ++x) {
      // The percentage text is drawn over these columns, so they are skipped.
      if (x >= textFrom && x < textTo) continue;
      bool inFill = x >= c.goldFrom && x < c.goldTo;
      ASSERT_EQ(at(px, x, row), inFill ? gold : at(track, x, row)) << "position " << c.position << " x " << x;
    }
    // Pixel (1, 1) lies outside the fill rectangle, so it shows the track at every position.
    EXPECT_EQ(at(px, 1, 1), at(track, 1, 1)) << c.position;  // the border stays
  }
}

TEST_F(SkinTest, BarDetailTextSitsAtTheRightEnd) {
  BarFixture f;
  ASSERT_TRUE(f.Create(true));
  f.bar.SetPosition(50);
  // Counts pure white pixels in columns [from, to) over all 21 rows, which is where the bar's text
  // shows.
  auto whiteIn = [](const std::vector<std::uint32_t>& px, int from, int to) {
    int n = 0;
    for (int y = 0; y < 21; ++y) {
      for (int x = from; x < to; ++x) n += px[static_cast<size_t>(y) * 779 + x] == 0xFFFFFF;
    }
    return n;
  };
  std::vector<std::uint32_t> plain = CaptureWindow(f.bar.Hwnd(), 779, 21);
  // The speed is given as 3.2 times 1048576 and the time as 65.
  f.bar.SetDetail(FormatSpeedAndTimeLeft(3.2 * 1048576, 65));
  std::vector<std::uint32_t> detailed = CaptureWindow(f.bar.Hwnd(), 779, 21);
  EXPECT_EQ(whiteIn(plain, 560, 779), 0);
  EXPECT_GT(whiteIn(detailed, 560, 771), 0);
  // The last 8 columns stay free of text even when detail text is shown.
  EXPECT_EQ(whiteIn(detailed, 771, 779), 0);                         // the margin
  EXPECT_EQ(whiteIn(detailed, 330, 450), whiteIn(plain, 330, 450));  // the percentage as before
  f.bar.SetDetail("");
  // Clearing the detail must bring back the exact pixels of the plain bar.
  EXPECT_TRUE(CaptureWindow(f.bar.Hwnd(), 779, 21) == plain);
}

TEST_F(SkinTest, BarWithoutIdsOrRangeDrawsLess) {
  BarFixture unset;
  ASSERT_TRUE(unset.Create(false));
  unset.bar.SetPosition(50);
  // All zero rather than the 0x5A fill: the bar painted, but from a buffer that was never drawn
  // into.
  for (std::uint32_t p : CaptureWindow(unset.bar.Hwnd(), 779, 21)) ASSERT_EQ(p, 0u);  // an empty buffer

  BarFixture flat;
  ASSERT_TRUE(flat.Create(true));
  // An empty range from 5 to 5, with a position outside it, shows the track alone with no fill and
  // no text.
  flat.bar.SetRange(5, 5);
  flat.bar.SetPosition(3);
  winlib::UniqueBitmap trackImage = LoadPackedBitmap(231, "DATA");
  EXPECT_TRUE(CaptureWindow(flat.bar.Hwnd(), 779, 21) == CaptureBitmap(trackImage.Get(), 779, 21));  // track only
}

// ---------------------------------------------------------------------------------------

struct ButtonFixture {
  HostWindow host;
  winlib::BitmapButton a, b;
  bool Create() {
    if (!host.CreateHost()) return false;
    // Buttons a and b use kSkinButtons[2] and [3], are 117 x 51, and sit side by side from x = 10
    // and x = 127 in host coordinates.
    if (!CreateSkinButton(a, host.Hwnd(), kSkinButtons[2]) || !CreateSkinButton(b, host.Hwnd(), kSkinButtons[3])) {
      return false;
    }
    ::SetWindowPos(a.Hwnd(), nullptr, 10, 10, 117, 51, SWP_NOZORDER | SWP_SHOWWINDOW);
    ::SetWindowPos(b.Hwnd(), nullptr, 127, 10, 117, 51, SWP_NOZORDER | SWP_SHOWWINDOW);
    return true;
  }
  // Mouse coordinates are client coordinates of the button; every message but WM_MOUSEMOVE also
  // carries MK_LBUTTON.
  static void Send(winlib::BitmapButton& button, UINT msg, int x = 5, int y = 5) {
    ::SendMessageA(button.Hwnd(), msg, msg == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
  }
};

TEST_F(SkinTest, ButtonHoverPressAndClick) {
  ButtonFixture f;
  ASSERT_TRUE(f.Create());
  // Image 0 is shown at rest, image 2 under the mouse, and image 1 while pressed.
  EXPECT_EQ(f.a.CurrentImage(), 0);
  ButtonFixture::Send(f.a, WM_MOUSEMOVE);
  EXPECT_TRUE(f.a.IsMouseOver());
  EXPECT_EQ(f.a.CurrentImage(), 2);
  ::SendMessageA(f.a.Hwnd(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(f.a.CurrentImage(), 0);

  ButtonFixture::Send(f.a, WM_MOUSEMOVE);
  ButtonFixture::Send(f.a, WM_LBUTTONDOWN);
  // The press captures the mouse, so the release is seen even if it happens outside.
  EXPECT_EQ(::GetCapture(), f.a.Hwnd());
  EXPECT_EQ(f.a.CurrentImage(), 1);
  ButtonFixture::Send(f.a, WM_LBUTTONUP);
  ASSERT_EQ(f.host.commands.size(), 1u);
  // The low word of wParam holds the control id and the high word holds BN_CLICKED; lParam holds
  // the button's window.
  EXPECT_EQ(f.host.commands[0].first, MAKEWPARAM(153, BN_CLICKED));
  EXPECT_EQ(f.host.commands[0].second, reinterpret_cast<LPARAM>(f.a.Hwnd()));
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_FALSE(f.a.IsPressed());

  // A double click counts as a press.
  ButtonFixture::Send(f.a, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(f.a.IsPressed());
  ButtonFixture::Send(f.a, WM_LBUTTONUP);
  EXPECT_EQ(f.host.commands.size(), 2u);

  // The space bar does nothing in hover mode; an up without a press does nothing either.
  ::SendMessageA(f.a.Hwnd(), WM_KEYDOWN, VK_SPACE, 0);
  ::SendMessageA(f.a.Hwnd(), WM_KEYUP, VK_SPACE, 0);
  // This release comes with no press before it and must not send a command.
  ButtonFixture::Send(f.a, WM_LBUTTONUP);
  EXPECT_EQ(f.host.commands.size(), 2u);
}

TEST_F(SkinTest, ButtonReleaseOutsideSendsNothing) {
  ButtonFixture f;
  ASSERT_TRUE(f.Create());
  ButtonFixture::Send(f.a, WM_MOUSEMOVE);
  ButtonFixture::Send(f.a, WM_LBUTTONDOWN);
  // x = 130 is past a's width of 117; in host coordinates it is 140, which lies inside b.
  ButtonFixture::Send(f.a, WM_MOUSEMOVE, 130, 20);  // over button b, still captured by a
  EXPECT_FALSE(f.a.IsPressed());
  EXPECT_NE(f.a.CurrentImage(), 1);
  ButtonFixture::Send(f.a, WM_LBUTTONUP, 130, 20);
  // b never saw the press, so a release on b must not click it either.
  ButtonFixture::Send(f.b, WM_LBUTTONUP);
  EXPECT_TRUE(f.host.commands.empty());

  // Out and back in before the release: the click goes through.
  ButtonFixture::Send(f.a, WM_LBUTTONDOWN);
  // (-3, 60) is outside a, and (116, 50) is its last pixel in each direction, since the button is
  // 117 x 51.
  ButtonFixture::Send(f.a, WM_MOUSEMOVE, -3, 60);
  EXPECT_FALSE(f.a.IsPressed());
  ButtonFixture::Send(f.a, WM_MOUSEMOVE, 116, 50);
  EXPECT_TRUE(f.a.IsPressed());
  ButtonFixture::Send(f.a, WM_LBUTTONUP, 116, 50);
  ASSERT_EQ(f.host.commands.size(), 1u);
  EXPECT_EQ(LOWORD(f.host.commands[0].first), 153);

  // Capture taken away mid-press: no longer pressed, the release sends nothing.
  ButtonFixture::Send(f.a, WM_LBUTTONDOWN);
  ::ReleaseCapture();
  EXPECT_FALSE(f.a.IsPressed());
  ButtonFixture::Send(f.a, WM_LBUTTONUP);
  EXPECT_EQ(f.host.commands.size(), 1u);
}

TEST_F(SkinTest, ButtonDrawsTheImageOfItsState) {
  ButtonFixture f;
  ASSERT_TRUE(f.Create());
  // Loads bitmap 219 as an image list of 117-pixel-wide cells, one per button state.
  winlib::UniqueImageList images = winlib::BitmapButton::LoadImageList(::GetModuleHandleA(nullptr), 219, 117);
  ASSERT_TRUE(images);
  auto cell = [&](int i) {
    return Capture(117, 51, [&](HDC dc) { ::ImageList_Draw(images.Get(), i, dc, 0, 0, ILD_NORMAL); });
  };
  EXPECT_TRUE(cell(0) != cell(2));
  EXPECT_TRUE(CaptureWindow(f.a.Hwnd(), 117, 51) == cell(0));
  ButtonFixture::Send(f.a, WM_MOUSEMOVE);
  EXPECT_TRUE(CaptureWindow(f.a.Hwnd(), 117, 51) == cell(2));
  ButtonFixture::Send(f.a, WM_LBUTTONDOWN);
  EXPECT_TRUE(CaptureWindow(f.a.Hwnd(), 117, 51) == cell(1));
  ButtonFixture::Send(f.a, WM_LBUTTONUP);
  ::EnableWindow(f.a.Hwnd(), FALSE);  // no disabled image: the normal one
  EXPECT_TRUE(CaptureWindow(f.a.Hwnd(), 117, 51) == cell(0));

  RECT rect{};
  ::GetClientRect(f.a.Hwnd(), &rect);
  EXPECT_EQ(rect.right, 117);
  EXPECT_EQ(rect.bottom, 51);
}

TEST_F(SkinTest, ButtonWithoutItsBitmapStillClicks) {
  HostWindow host;
  ASSERT_TRUE(host.CreateHost());
  winlib::BitmapButton button;
  // The button's bitmap cannot be loaded, yet it must still be created and send its command id,
  // 160.
  ASSERT_TRUE(CreateSkinButton(button, host.Hwnd(), {160, 9999, 20, {0, 0, 20, 20}, ButtonLink::None}));
  ::SetWindowPos(button.Hwnd(), nullptr, 0, 0, 20, 20, SWP_NOZORDER | SWP_SHOWWINDOW);
  ButtonFixture::Send(button, WM_LBUTTONDOWN);
  ButtonFixture::Send(button, WM_LBUTTONUP);
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(LOWORD(host.commands[0].first), 160);
}

// ---------------------------------------------------------------------------------------

TEST_F(SkinTest, SplashPictureAndLogoFile) {
  winlib::ComPtr<IPicture> picture;
  // Resource 216 is the splash image, which must load as an IPicture of 1024 x 768.
  ASSERT_TRUE(LoadResourcePicture(216, "DATA", picture));
  winlib::WindowDc screen(nullptr);
  int width = 0, height = 0;
  ASSERT_TRUE(PicturePixelSize(picture.Get(), screen.Dc(), width, height));
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  EXPECT_FALSE(LoadResourcePicture(999, "DATA", picture));
  // A failed load leaves the picture pointer empty.
  EXPECT_FALSE(picture);
  EXPECT_FALSE(LoadResourcePicture(231, "DATA", picture));  // packed bytes are no picture

  ScratchFolder folder("logo");
  // Without an ExpData folder, WriteLogoFile fails and creates no file.
  EXPECT_FALSE(WriteLogoFile(folder.Path()));  // no ExpData folder yet
  EXPECT_EQ(::GetFileAttributesA((folder / "ExpData\\Logo.jpg").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(::CreateDirectoryA((folder / "ExpData").c_str(), nullptr));
  // A large file already in place must be overwritten with the splash bytes, not kept.
  ASSERT_TRUE(WriteWholeFile(folder / "ExpData\\Logo.jpg", std::string(200000, 'x')));  // replaced, not kept
  EXPECT_TRUE(WriteLogoFile(folder.Path()));
  std::string written, committed;
  ASSERT_TRUE(ReadWholeFile(folder / "ExpData\\Logo.jpg", written));
  ASSERT_TRUE(ReadWholeFile(ArtPath("splash.jpg"), committed));
  // The written logo must be byte for byte the splash.jpg from the resources.
  EXPECT_TRUE(written == committed);
}

}  // namespace
