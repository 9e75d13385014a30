#pragma once
// A rectangle of a painted surface in pixels, as the layout computes it: left and top inside, right and
// bottom the first pixels outside.
namespace zf {

struct TRect {
    int left = -1, top = -1, right = -1, bottom = -1;
    bool operator==(const TRect&) const = default;
};

} // namespace zf
