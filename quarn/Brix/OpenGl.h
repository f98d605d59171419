// Textures and display lists that outlive the GL context (each keeps what it needs to be
// rebuilt, and three registries let the window drop and rebuild them all), and the small
// immediate-mode drawing routines of frames and fonts.
#pragma once

#include <epoxy/gl.h>

#include "Brix/Image.h"
#include "Brix/InputStream.h"

class Texture {
 public:
  // Does not own the image. Uploaded at once when the window has a context, else by
  // GlInitAllTextures when it gets one.
  Texture(Image* image, GLenum mag_filter, GLenum min_filter);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // A texture that owns the picture read from the stream, or null.
  static Texture* Load(InputStream stream, GLenum mag_filter, GLenum min_filter);
  static Texture* LoadWithColorKey(InputStream stream, const Color& key, int tolerance, GLenum mag_filter,
                                   GLenum min_filter);

  Image* GetImage() const { return image_; }
  int GetWidth() const { return image_->GetWidth(); }
  int GetHeight() const { return image_->GetHeight(); }
  int GetInternalWidth() const { return image_->GetInternalWidth(); }
  int GetInternalHeight() const { return image_->GetInternalHeight(); }
  GLuint GetGlId() const { return gl_id_; }

  void GlInit();
  void GlShutDown();

  GLuint gl_id_ = 0;

 private:
  Image* image_;
  bool owns_image_ = false;
  GLenum mag_filter_, min_filter_;
  int registry_id_ = 0;
};

// One GL display list, compiled on its first Call (which also draws) and again after every
// loss of the context.
class DisplayList {
 public:
  DisplayList();
  virtual ~DisplayList();
  DisplayList(const DisplayList&) = delete;
  DisplayList& operator=(const DisplayList&) = delete;
  void Call();
  void GlShutDown();
  GLuint GetGlId() const { return gl_id_; }

 protected:
  virtual void Render() = 0;

 private:
  GLuint gl_id_ = 0;
  int registry_id_ = 0;
};

// A range of consecutive display lists, compiled together on first use.
class DisplayLists {
 public:
  explicit DisplayLists(int count);
  virtual ~DisplayLists();
  DisplayLists(const DisplayLists&) = delete;
  DisplayLists& operator=(const DisplayLists&) = delete;
  // Calls n lists whose offsets from the range's base are given by names of the GL type.
  void Call(int n, GLenum type, const void* names);
  void GlShutDown();
  int GetCount() const { return count_; }
  GLuint GetBase() const { return base_; }

 protected:
  virtual void Render(int index) = 0;

 private:
  int count_;
  GLuint base_ = 0;
  int registry_id_ = 0;
};

// Called by the window only: upload every texture to a new context, and drop every GL object
// before the context goes (display lists compile again on their next call).
void GlInitAllTextures();
void GlShutDownAll();
// Counts of registered objects (for tests and the restart soak).
int GetNumTextures();
int GetNumDisplayLists();

// Window pixel coordinates, inclusive corners given in any order. They leave GL_TEXTURE_2D
// disabled.
void DrawRectangle(int x1, int y1, int x2, int y2);
void DrawFilledRectangle(int x1, int y1, int x2, int y2);
void DrawLine(int x1, int y1, int x2, int y2);
void DrawTexturedRectangle(int x1, int y1, int x2, int y2, float s1, float t1, float s2, float t2, bool clamp,
                           const Texture* texture, const Color& color);
void DrawRotatedTexturedRectangle(int x1, int y1, int x2, int y2, float angle, bool mirror, const Texture* texture,
                                  const Color& color);
