// The one OS window with its GL context, the root of the frame tree and the owner of
// keyboard focus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Brix/Input.h"

class BrixFrame;
class FocusFrame;
class TableauFrame;
class Image;
struct OsWindowData;
struct OsWindowGeometry;
typedef int ListId;

struct BrixWindowSettings {
  int stencil_bits = 0;
  bool is_resizable = true;
  int min_width = 128;
  int min_height = 128;
  float min_aspect_ratio = 0.4f;
  float min_inverse_aspect_ratio = 0.225f;
};

// Fits a requested client size to the settings' minimum size and aspect-ratio bounds.
void ChooseValidSize(const BrixWindowSettings& settings, int width, int height, int& out_width,
                     int& out_height);

class BrixWindow {
 public:
  // Pause of a pass that draws nothing (minimised or hidden window).
  static constexpr int kUndrawnPassSleepMs = 5;

  BrixWindow();
  ~BrixWindow();
  BrixWindow(const BrixWindow&) = delete;
  BrixWindow& operator=(const BrixWindow&) = delete;

  bool Create(int width, int height, bool is_full_screen, const BrixWindowSettings& settings);
  void Destroy();
  bool IsCreated() const { return created_; }
  // Called once per drawn frame, after the frame tree has drawn and before the buffers are
  // swapped: the one moment the back buffer holds what the player is about to see.
  void SetPreSwapHook(void (*hook)()) { pre_swap_hook_ = hook; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  bool IsFullScreen() const { return full_screen_; }
  // Fullscreen at the desktop's resolution, keeping the window's GL context and its size as
  // the frame tree sees it: the picture is scaled to the screen with its shape kept. False
  // when the OS or the GL refused (the window stays as it was).
  bool SetDesktopFullScreen(bool on);
  bool IsDesktopFullScreen() const { return desktop_full_screen_; }
  // The desktop's size in pixels; false when it is not known.
  bool GetDesktopSize(int* width, int* height) const;
  // At most fps frames a second (0: no cap): each drawn frame sleeps until its time is due, so
  // a display without vertical sync does not run the loop flat out.
  void SetFrameRateCap(int fps);
  int GetFrameRateCap() const { return frame_rate_cap_; }
  bool IsInFocus() const { return in_focus_; }
  bool IsMinimised() const { return minimised_; }
  void ChooseValidSize(int width, int height, int& out_width, int& out_height) const {
    ::ChooseValidSize(settings_, width, height, out_width, out_height);
  }

  void SetTitle(const std::string& title);
  // How the OS window shows a title (for a product whose name is drawn with special letters);
  // without a style, or when it gives the title back unchanged, the title is shown as it is.
  typedef std::string (*TitleStyle)(const std::string& title);
  void SetTitleStyle(TitleStyle style) { title_style_ = style; }
  void SetIcon(const Image* image);
  void SetVSync(bool on);
  bool IsVSyncWanted() const { return vsync_wanted_; }
  void PumpMessages();
  int Think(int dt);

  Input* input() { return input_; }
  OsWindowData* os_data() { return os_data_; }

  // Frame stack and focus.
  ListId AddFrame(BrixFrame* frame, float rel_x, float rel_y, float horz_justify, float vert_justify,
                  int depth);
  void RemoveFrame(ListId id);
  TableauFrame* GetRoot() { return root_; }
  FocusFrame* GetFocusFrame() const { return focus_stack_.back(); }
  int AddFocusFrame(FocusFrame* frame);
  void RemoveFocusFrame(FocusFrame* frame);
  void SetFocus(FocusFrame* frame, bool user_initiated);
  void PushFocus();
  void PopFocus();
  void RouteKeyEvent(const KeyEvent& event);
  bool IsProcessingPings() const { return processing_pings_; }
  int GetNumFocusLayers() const { return (int)focus_stack_.size(); }

  // Focus helpers (exposed for tests).
  static FocusFrame* NextPrimaryFocus(FocusFrame* f);
  static FocusFrame* PrevPrimaryFocus(FocusFrame* f);
  static FocusFrame* ChooseFocus(FocusFrame* current, const std::vector<FocusFrame*>& candidates);
  // For tests without an OS window: pretend the OS window has (or lacks) focus.
  void SetInFocusForTesting(bool in_focus) { in_focus_ = in_focus; }

 private:
  void ChangeFocus(FocusFrame* old_focus, FocusFrame* new_focus, bool ping);
  void UpdateFocusChain();
  bool DispatchToFocusChain(FocusFrame* f, const KeyEvent& event, bool gained_focus);
  void ApplyFixedGlState();
  void ShowTitle();
  void ShowIcon(const Image* image);
  void PaceFrame();
  bool PresentAtScreenSize(const OsWindowGeometry& os);

  OsWindowData* os_data_ = nullptr;
  void (*pre_swap_hook_)() = nullptr;
  bool created_ = false;
  int width_ = 0, height_ = 0;
  bool full_screen_ = false;
  bool desktop_full_screen_ = false;
  int presented_width_ = 0, presented_height_ = 0;  // the screen size the picture is scaled to
  int frame_rate_cap_ = 0;
  int64_t next_frame_micro_ = 0;  // when the next capped frame may end; 0 after a pause
  BrixWindowSettings settings_;
  std::string title_ = "Brix Window";
  TitleStyle title_style_ = nullptr;
  const Image* icon_ = nullptr;
  bool vsync_wanted_ = false;
  bool vsync_applied_ = false;
  bool in_focus_ = false;
  bool minimised_ = false;
  bool recreated_ = false;
  int x_ = -1, y_ = -1;
  TableauFrame* root_ = nullptr;
  std::vector<FocusFrame*> focus_stack_;
  bool processing_pings_ = false;
  Input* input_ = nullptr;
};
