/*
 * The SDL half of the OS layer: reading regular files into memory within a size limit, message
 * boxes, and the game window with its GL context, fullscreen modes and event pump. OsCreateWindow
 * makes the window and its context current and records them in an OsWindowData, which
 * OsPumpMessages keeps up to date from window events (position, size, focus, minimising) while
 * handing every other event to the input layer; OsDestroyWindow undoes it. Desktop fullscreen
 * keeps the client size the scripts draw in apart from the drawable size of the screen, and
 * OsFitWithBars and OsDrawableToClient map between the two.
 */
#include "Brix/OsSdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Brix/Base.h"

// Opening goes through OsOpenRegularFd, so only regular files get a stream; when fdopen fails no
// stream owns the descriptor, so it is closed here.
FILE* OsOpenRegularFile(const std::string& path) {
  int fd = OsOpenRegularFd(path);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}

bool OsReadOpenFile(FILE* file, const std::string& path, std::string* bytes, const FileSizeLimit& limit) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0) return false;
  // A size the limit refuses fails before any byte is read.
  if (!FileSizeWithin(path, (int64_t)st.st_size, limit)) return false;
  bytes->clear();
  // A file that grows while it is read stops at the limit all the same.
  const size_t most = (size_t)limit.bytes;
  char buffer[65536];
  size_t n;
  try {
    // Reserving a huge size can throw bad_alloc, which is caught below like a failure while
    // appending.
    bytes->reserve((size_t)st.st_size);
    // Each read asks for at most what is left under the limit, so the result never passes
    // limit.bytes: with a limit of 100000, after one full 65536-byte read the next asks for 34464.
    // The loop ends at end of file, on an error, or at the limit.
    while (bytes->size() < most && (n = fread(buffer, 1, std::min(sizeof buffer, most - bytes->size()), file)) > 0)
      bytes->append(buffer, n);
  } catch (const std::bad_alloc&) {
    LOG("%s not read: out of memory", path.c_str());
    // Swapping with an empty string gives the storage back, which clear() alone would keep.
    std::string().swap(*bytes);
    errno = ENOMEM;
    return false;
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  if (ferror(file)) {
    errno = EIO;
    return false;
  }
  return true;
}

bool OsReadRegularFile(const std::string& path, std::string* bytes, const FileSizeLimit& limit) {
  FILE* file = OsOpenRegularFile(path);
  if (!file) return false;
  bool ok = OsReadOpenFile(file, path, bytes, limit);
  // fclose may set errno, so the read's error is saved and restored for the caller.
  int error = errno;
  fclose(file);
  errno = error;
  return ok;
}

void OsMessageBox(const std::string& title, const std::string& text) {
  // Without a display the box cannot appear; the text still reaches the user on stderr.
  if (!OsHasDisplay()) {
    fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return;
  }
  // A nonzero result means the box could not be shown; the text then goes to stderr instead.
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), nullptr) != 0)
    fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

int OsGetRefreshRate() {
  SDL_DisplayMode mode;
  // 0 when video is not initialised or the mode cannot be read.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetCurrentDisplayMode(0, &mode) != 0) return 0;
  return mode.refresh_rate;
}

// The GL context made current by OsCreateWindow, until OsDestroyWindow deletes it.
void* gOsCurrentGlContext = nullptr;

namespace {
bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // SDL is told not to install its own signal handlers. Events are initialised together with
  // video.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

}  // namespace

OsWindowData* OsCreateWindow(const std::string& title, int x, int y, int width, int height, bool full_screen,
                             int stencil_bits, bool resizable) {
  if (!EnsureVideo()) return nullptr;
  // These attributes must be set before the window is created, since they choose the pixel format
  // its context gets.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil_bits);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
  if (full_screen) flags |= SDL_WINDOW_FULLSCREEN;
  else if (resizable) flags |= SDL_WINDOW_RESIZABLE;
  // Both coordinates -1 leave the placement to SDL; a full-screen window always starts at 0,0.
  int px = (x == -1 && y == -1) ? SDL_WINDOWPOS_UNDEFINED : x;
  int py = (x == -1 && y == -1) ? SDL_WINDOWPOS_UNDEFINED : y;
  if (full_screen) px = py = 0;
  SDL_Window* w = SDL_CreateWindow("Brix window", px, py, width, height, flags);
  if (!w) return nullptr;
  if (full_screen) {
    SDL_DisplayMode mode;
    // The desktop mode, changed to the requested size, becomes the mode the window uses when full
    // screen.
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      mode.w = width;
      mode.h = height;
      mode.format = SDL_PIXELFORMAT_RGB888;
      SDL_SetWindowDisplayMode(w, &mode);
    }
  }
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  // On any failure the context and window made so far are released and the caller gets null.
  if (!ctx || SDL_GL_MakeCurrent(w, ctx) != 0) {
    if (ctx) SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(w);
    return nullptr;
  }
  OsWindowData* data = new OsWindowData();
  data->window = w;
  data->gl_context = ctx;
  gOsCurrentGlContext = ctx;
  data->window_id = SDL_GetWindowID(w);
  data->full_screen = full_screen;
  data->width = width;
  data->height = height;
  SDL_GetWindowPosition(w, &data->x, &data->y);
  OsSetTitle(data, title);
  SDL_RaiseWindow(w);
  data->in_focus = true;
  OsInputCreateDevices(data);
  return data;
}

void OsDestroyWindow(OsWindowData* data) {
  if (!data) return;
  OsInputDestroyDevices(data);
  SDL_Window* w = static_cast<SDL_Window*>(data->window);
  // Exclusive fullscreen is left before the window goes, except while minimised.
  if (data->full_screen && !data->minimised) SDL_SetWindowFullscreen(w, 0);
  // The global is cleared only when it still points at this window's context.
  if (gOsCurrentGlContext == data->gl_context) gOsCurrentGlContext = nullptr;
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(data->gl_context));
  SDL_DestroyWindow(w);
  delete data;
}

void OsSetTitle(OsWindowData* data, const std::string& title) {
  SDL_SetWindowTitle(static_cast<SDL_Window*>(data->window), title.c_str());
}

void OsSetIcon(OsWindowData* data, const unsigned char* rgba, int row_pixels) {
  SDL_Window* w = static_cast<SDL_Window*>(data->window);
  if (!rgba) {
    SDL_SetWindowIcon(w, nullptr);
    return;
  }
  // The surface wraps the caller's pixels as a 32x32 icon; the pitch of row_pixels * 4 bytes lets
  // the icon be a corner of a wider RGBA picture.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rgba), 32, 32, 32,
                                                            row_pixels * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface) {
    SDL_SetWindowIcon(w, surface);
    SDL_FreeSurface(surface);
  }
}

void OsSetClientSize(OsWindowData* data, int width, int height) {
  SDL_SetWindowSize(static_cast<SDL_Window*>(data->window), width, height);
  // The requested size is recorded at once rather than waiting for a size event.
  data->width = width;
  data->height = height;
}

OsRect OsFitWithBars(int width, int height, int area_width, int area_height) {
  OsRect r;
  // Any non-positive size gives a default OsRect.
  if (width <= 0 || height <= 0 || area_width <= 0 || area_height <= 0) return r;
  // Whichever side limits the scale fills the area; the other is centred.
  if ((int64_t)area_width * height <= (int64_t)area_height * width) {
    r.width = area_width;
    // Adding half the divisor rounds to the nearest pixel.
    r.height = (int)(((int64_t)area_width * height + width / 2) / width);
  } else {
    r.height = area_height;
    r.width = (int)(((int64_t)area_height * width + height / 2) / height);
  }
  r.x = (area_width - r.width) / 2;
  r.y = (area_height - r.height) / 2;
  return r;
}

namespace {
// The window's size as the X server has it. SDL reports the size it asked for even when nobody
// granted it (a bare X server has no window manager to act on a fullscreen request), so only
// the server can tell. False when the window is not an X window or the server does not answer.
bool ServerWindowSize(SDL_Window* w, int* width, int* height) {
#if !defined(SDL_VIDEO_DRIVER_X11)
  // Elsewhere the window system grants what SDL asked for, or SDL learns of it.
  (void)w, (void)width, (void)height;
  return false;
#else
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
#endif
}
}  // namespace

bool OsSetDesktopFullScreen(OsWindowData* data, bool on) {
  // Asking for the state already in force succeeds without touching the window.
  if (on == data->desktop_full_screen) return true;
  SDL_Window* w = static_cast<SDL_Window*>(data->window);
  if (on) {
    // The windowed position is kept so that a borderless window can return to it.
    data->windowed_x = data->x;
    data->windowed_y = data->y;
  }
  if (!data->borderless && SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    LOG("Fullscreen %s refused: %s", on ? "on" : "off", SDL_GetError());
    return false;
  }
  data->desktop_full_screen = on;
  if (on) {
    SDL_Rect bounds;
    int display = SDL_GetWindowDisplayIndex(w);
    int sw = 0, sh = 0;
    // Only when the X server reports a size other than the display's bounds is the request taken
    // as ignored.
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0 && ServerWindowSize(w, &sw, &sh) &&
        (sw != bounds.w || sh != bounds.h)) {
      // No window manager took the request: a borderless window over the whole display does
      // the same. Sizing it by hand also lifts the fixed-size hints of a window that is not
      // resizable.
      SDL_SetWindowFullscreen(w, 0);
      data->borderless = true;
      SDL_SetWindowBordered(w, SDL_FALSE);
      SDL_SetWindowPosition(w, bounds.x, bounds.y);
      SDL_SetWindowSize(w, bounds.w, bounds.h);
    }
    // The drawable's pixel size becomes the screen size that OsFitWithBars fits the client into.
    SDL_GL_GetDrawableSize(w, &data->screen_width, &data->screen_height);
  } else {
    if (data->borderless) SDL_SetWindowBordered(w, SDL_TRUE);
    // Back to the client size the scripts draw in, whatever the desktop made of the window.
    SDL_SetWindowSize(w, data->width, data->height);
    if (data->borderless) SDL_SetWindowPosition(w, data->windowed_x, data->windowed_y);
    data->borderless = false;
    // A zero screen size goes with desktop fullscreen being off.
    data->screen_width = data->screen_height = 0;
  }
  return true;
}

bool OsGetDesktopSize(const OsWindowData* data, int* width, int* height) {
  if (!EnsureVideo()) return false;
  // Without a window, or with a negative display index, display 0 is used.
  int display = data ? SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(data->window)) : 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

void OsDrawableToClient(const OsWindowData* data, int* x, int* y) {
  // Only in desktop fullscreen do drawable and client coordinates differ.
  if (!data->desktop_full_screen) return;
  const OsRect r = OsFitWithBars(data->width, data->height, data->screen_width, data->screen_height);
  if (r.width <= 0 || r.height <= 0) return;
  // Positions on the bars fall outside the client area, as beside a window.
  *x = (int)std::floor((double)(*x - r.x) * data->width / r.width);
  *y = (int)std::floor((double)(*y - r.y) * data->height / r.height);
}

void OsSwapBuffers(OsWindowData* data) { SDL_GL_SwapWindow(static_cast<SDL_Window*>(data->window)); }

bool OsSetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

bool OsReadFocus(OsWindowData* data, bool* focus_changed) {
  *focus_changed = data->focus_changed;
  data->focus_changed = false;
  return data->in_focus;
}

OsWindowGeometry OsGetWindowGeometry(const OsWindowData* data) {
  OsWindowGeometry g;
  g.x = data->x;
  g.y = data->y;
  g.width = data->width;
  g.height = data->height;
  g.minimised = data->minimised;
  g.desktop_full_screen = data->desktop_full_screen;
  g.screen_width = data->screen_width;
  g.screen_height = data->screen_height;
  return g;
}

bool OsPumpMessages(OsWindowData* data) {
  bool close_requested = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // Events are still drained after a close request or without a window, so the queue is left
    // empty.
    if (!data || close_requested) continue;
    if (e.type == SDL_QUIT) {
      close_requested = true;
      continue;
    }
    if (e.type == SDL_WINDOWEVENT) {
      // Events of other windows are ignored.
      if (e.window.windowID != data->window_id) continue;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_MOVED:
          data->x = e.window.data1;
          data->y = e.window.data2;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // In desktop fullscreen a new size belongs to the screen; the client size the scripts
          // draw in stays.
          if (data->desktop_full_screen) {
            data->screen_width = e.window.data1;
            data->screen_height = e.window.data2;
          } else {
            data->width = e.window.data1;
            data->height = e.window.data2;
          }
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          data->minimised = true;
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          data->minimised = false;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          data->focus_changed = true;
          data->in_focus = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          data->focus_changed = true;
          data->in_focus = false;
          // Exclusive fullscreen is minimised when focus goes.
          if (data->full_screen) SDL_MinimizeWindow(static_cast<SDL_Window*>(data->window));
          break;
        case SDL_WINDOWEVENT_CLOSE:
          close_requested = true;
          break;
        default:
          break;
      }
      continue;
    }
    // Every other event is the input layer's.
    OsInputHandleEvent(data, &e);
  }
  return close_requested;
}
