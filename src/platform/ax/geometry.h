#pragma once
// Points, sizes and rectangles of the screen, in the window server's global
// coordinates: the origin at the top left of the main screen, y growing
// downwards, in points. Screen frames as the toolkit reports them are the
// exception: their origin is the main screen's bottom left (see screens.h).

namespace platform {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The lower edges are inside, the upper ones outside, so that rectangles
// that meet do not share a point.
inline bool contains(const Rect& r, const Point& p) {
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
           p.y < r.origin.y + r.size.height;
}

inline Point centre(const Rect& r) { return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}; }

}  // namespace platform
