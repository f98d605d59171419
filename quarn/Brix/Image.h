// Colours and images.
#pragma once

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  Color() {}
  Color(float red, float green, float blue, float alpha = 1) : r(red), g(green), b(blue), a(alpha) {}
  bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

class Image;
