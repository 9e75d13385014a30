#pragma once
// Looking up effects of one kind in what an interaction step returned.
#include "editing/interaction.h"

#include <algorithm>
#include <iterator>
#include <variant>

namespace zf::test {

// The first effect of kind T, null when there is none.
template <class T> const T* firstEffect(const Effects& fx) {
    for (const Effect& e : fx)
        if (const T* found = std::get_if<T>(&e)) return found;
    return nullptr;
}

template <class T> bool hasEffect(const Effects& fx) { return firstEffect<T>(fx) != nullptr; }

template <class T> int countEffects(const Effects& fx) {
    return static_cast<int>(
        std::count_if(fx.begin(), fx.end(), [](const Effect& e) { return std::holds_alternative<T>(e); }));
}

// Place of the first effect of kind T, -1 when there is none.
template <class T> int effectPosition(const Effects& fx) {
    const auto it =
        std::find_if(fx.begin(), fx.end(), [](const Effect& e) { return std::holds_alternative<T>(e); });
    return it == fx.end() ? -1 : static_cast<int>(std::distance(fx.begin(), it));
}

} // namespace zf::test
