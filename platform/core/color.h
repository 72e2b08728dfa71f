// Colour value types and the geometry library's colour helpers.
#pragma once
#include "platform/core/api.h"

struct Color {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
    float& operator[](int i) { return i == 0 ? r : (i == 1 ? g : b); }
    float operator[](int i) const { return i == 0 ? r : (i == 1 ? g : b); }
    bool operator==(const Color&) const = default;
};

struct AColor {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    constexpr AColor() = default;
    constexpr AColor(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr AColor(const Color& c, float a_ = 1.0f) : r(c.r), g(c.g), b(c.b), a(a_) {}
    bool operator==(const AColor&) const = default;
};

struct Point3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    constexpr Point3() = default;
    constexpr Point3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    bool operator==(const Point3&) const = default;
};

struct Point2 {
    float x = 0.0f, y = 0.0f;
    constexpr Point2() = default;
    constexpr Point2(float x_, float y_) : x(x_), y(y_) {}
};

// Index (0 r, 1 g, 2 b) of the smallest and the largest component. On a tie the later index wins, so a
// grey colour reports 2 from both, and red above equal green and blue reports blue as the smallest.
inline int MinComponent(const Color& c) {
    int i = c.r < c.g ? 0 : 1;
    return c[i] < c.b ? i : 2;
}
inline int MaxComponent(const Color& c) {
    int i = c.r > c.g ? 0 : 1;
    return c[i] > c.b ? i : 2;
}

// Lowers every component above 1 to exactly 1; no lower bound.
inline void ClampMax(Color& c) {
    if (c.r > 1.0f) c.r = 1.0f;
    if (c.g > 1.0f) c.g = 1.0f;
    if (c.b > 1.0f) c.b = 1.0f;
}

// The host's 8-bit HSV conversions. A packed colour is a COLORREF: red in bits 0-7, green 8-15,
// blue 16-23. h, s and v are on a 0..255 scale; the hue circle has 256 steps, so h wraps at 256.
// HSVtoRGB takes h modulo 256 and limits s and v to 0..255 first: a saturation below 0 is a grey,
// a value below 0 is black.
PLATFORM_API void RGBtoHSV(unsigned long rgb, int* h, int* s, int* v);
PLATFORM_API unsigned long HSVtoRGB(int h, int s, int v);
inline unsigned long RGB8(int r, int g, int b) {
    return static_cast<unsigned long>(r & 0xFF) | (static_cast<unsigned long>(g & 0xFF) << 8) |
           (static_cast<unsigned long>(b & 0xFF) << 16);
}
