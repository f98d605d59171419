#include "Brix/OpenGl.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "Brix/Base.h"
#include "Brix/IdList.h"
#include "Brix/OsSdl.h"

namespace {
// Created on first use and never destroyed: the window drops its GL objects at process exit,
// after statics made later than its exit handler are already gone.
IdList<Texture*>& Textures() {
  static IdList<Texture*>* list = new IdList<Texture*>();
  return *list;
}
IdList<DisplayList*>& Lists() {
  static IdList<DisplayList*>* list = new IdList<DisplayList*>();
  return *list;
}
IdList<DisplayLists*>& Ranges() {
  static IdList<DisplayLists*>* list = new IdList<DisplayLists*>();
  return *list;
}

bool WindowHasContext() { return OsGlContextCurrent(); }

GLenum FormatOf(int bpp) {
  switch (bpp) {
    case 8: return GL_ALPHA;
    case 16: return GL_LUMINANCE_ALPHA;
    case 24: return GL_RGB;
    default: return GL_RGBA;
  }
}
}  // namespace

// ----- Texture -----
Texture::Texture(Image* image, GLenum mag_filter, GLenum min_filter)
    : image_(image), mag_filter_(mag_filter), min_filter_(min_filter) {
  ASSERT(image != 0);
  registry_id_ = Textures().push_back(this);
  if (WindowHasContext()) GlInit();
}

Texture::~Texture() {
  GlShutDown();
  Textures().erase(registry_id_);
  if (owns_image_) delete image_;
}

Texture* Texture::Load(InputStream stream, GLenum mag_filter, GLenum min_filter) {
  Image* image = Image::Load(stream);
  if (!image) return nullptr;
  Texture* t = new Texture(image, mag_filter, min_filter);
  t->owns_image_ = true;
  return t;
}

Texture* Texture::LoadWithColorKey(InputStream stream, const Color& key, int tolerance, GLenum mag_filter,
                                   GLenum min_filter) {
  Image* image = Image::LoadWithColorKey(stream, key, tolerance);
  if (!image) return nullptr;
  Texture* t = new Texture(image, mag_filter, min_filter);
  t->owns_image_ = true;
  return t;
}

void Texture::GlInit() {
  ASSERT(gl_id_ == 0);
  const GLenum format = FormatOf(image_->GetBpp());
  glEnable(GL_TEXTURE_2D);
  glGenTextures(1, &gl_id_);
  glBindTexture(GL_TEXTURE_2D, gl_id_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)mag_filter_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)min_filter_);
  // Rows of 1- and 3-byte pixels are not 4-byte aligned.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gluBuild2DMipmaps(GL_TEXTURE_2D, (GLint)format, image_->GetInternalWidth(), image_->GetInternalHeight(), format,
                    GL_UNSIGNED_BYTE, image_->GetData());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glDisable(GL_TEXTURE_2D);
}

void Texture::GlShutDown() {
  if (gl_id_ != 0) glDeleteTextures(1, &gl_id_);
  gl_id_ = 0;
}

// ----- Display lists -----
DisplayList::DisplayList() { registry_id_ = Lists().push_back(this); }

DisplayList::~DisplayList() {
  GlShutDown();
  Lists().erase(registry_id_);
}

void DisplayList::Call() {
  if (gl_id_ == 0) {
    gl_id_ = glGenLists(1);
    glNewList(gl_id_, GL_COMPILE_AND_EXECUTE);
    Render();
    glEndList();
  } else {
    glCallList(gl_id_);
  }
}

void DisplayList::GlShutDown() {
  if (gl_id_ != 0) glDeleteLists(gl_id_, 1);
  gl_id_ = 0;
}

DisplayLists::DisplayLists(int count) : count_(count) { registry_id_ = Ranges().push_back(this); }

DisplayLists::~DisplayLists() {
  GlShutDown();
  Ranges().erase(registry_id_);
}

void DisplayLists::Call(int n, GLenum type, const void* names) {
  if (base_ == 0) {
    base_ = glGenLists(count_);
    for (int i = 0; i < count_; ++i) {
      glNewList(base_ + i, GL_COMPILE);
      Render(i);
      glEndList();
    }
  }
  glListBase(base_);
  glCallLists(n, type, names);
}

void DisplayLists::GlShutDown() {
  if (base_ != 0) glDeleteLists(base_, count_);
  base_ = 0;
}

// ----- Registries -----
void GlInitAllTextures() {
  IdList<Texture*>& t = Textures();
  for (int id = t.first(); id != 0; id = t.next(id)) t[id]->GlInit();
}

void GlShutDownAll() {
  IdList<Texture*>& t = Textures();
  for (int id = t.first(); id != 0; id = t.next(id)) t[id]->GlShutDown();
  IdList<DisplayList*>& l = Lists();
  for (int id = l.first(); id != 0; id = l.next(id)) l[id]->GlShutDown();
  IdList<DisplayLists*>& r = Ranges();
  for (int id = r.first(); id != 0; id = r.next(id)) r[id]->GlShutDown();
}

int GetNumTextures() { return Textures().size(); }
int GetNumDisplayLists() { return Lists().size() + Ranges().size(); }

// ----- Drawing -----
void DrawRectangle(int x1, int y1, int x2, int y2) {
  glBegin(GL_LINE_LOOP);
  glVertex2f(x1 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y2 + 0.5f);
  glVertex2f(x1 + 0.5f, y2 + 0.5f);
  glEnd();
}

void DrawLine(int x1, int y1, int x2, int y2) {
  glBegin(GL_LINES);
  glVertex2f(x1 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y2 + 0.5f);
  glEnd();
  // Lines leave out their last pixel; the end points are drawn again so both are lit.
  glBegin(GL_POINTS);
  glVertex2f(x1 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y2 + 0.5f);
  glEnd();
}

void DrawFilledRectangle(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  glBegin(GL_QUADS);
  glVertex2i(x1, y1);
  glVertex2i(x2 + 1, y1);
  glVertex2i(x2 + 1, y2 + 1);
  glVertex2i(x1, y2 + 1);
  glEnd();
}

void DrawTexturedRectangle(int x1, int y1, int x2, int y2, float s1, float t1, float s2, float t2, bool clamp,
                           const Texture* texture, const Color& color) {
  glColor4f(color.r, color.g, color.b, color.a);
  ASSERT(texture->gl_id_);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture->gl_id_);
  if (clamp) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  }
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  glBegin(GL_QUADS);
  glTexCoord2f(s1, t1);
  glVertex2i(x1, y1);
  glTexCoord2f(s2, t1);
  glVertex2i(x2 + 1, y1);
  glTexCoord2f(s2, t2);
  glVertex2i(x2 + 1, y2 + 1);
  glTexCoord2f(s1, t2);
  glVertex2i(x1, y2 + 1);
  glEnd();
  if (clamp) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  }
  glDisable(GL_TEXTURE_2D);
}

void DrawRotatedTexturedRectangle(int x1, int y1, int x2, int y2, float angle, bool mirror, const Texture* texture,
                                  const Color& color) {
  glColor4f(color.r, color.g, color.b, color.a);
  ASSERT(texture->gl_id_);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture->gl_id_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  const float side = (float)(std::abs(x2 - x1) + 1);
  const float cx = (x1 + x2 + 1) * 0.5f, cy = (y1 + y2 + 1) * 0.5f;
  const float radians = angle * 3.14159265f / 180.0f;
  const float c = std::cos(radians) * side * 0.5f, s = std::sin(radians) * side * 0.5f;
  const float sw = (float)texture->GetWidth() / texture->GetInternalWidth();
  const float th = (float)texture->GetHeight() / texture->GetInternalHeight();
  const float left = mirror ? sw : 0, right = mirror ? 0 : sw;
  // Corners of the unit square (-1..1) turned by the angle about the centre.
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  const float tex[4][2] = {{left, 0}, {right, 0}, {right, th}, {left, th}};
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    float u = corners[i][0], v = corners[i][1];
    glTexCoord2f(tex[i][0], tex[i][1]);
    glVertex2f(cx + u * c - v * s, cy + u * s + v * c);
  }
  glEnd();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glDisable(GL_TEXTURE_2D);
}
