#pragma once

namespace zf {

enum Mondphase { kKeineMondphase = -1, kVollmond = 0, kLetztesViertel = 1, kNeumond = 2, kErstesViertel = 3 };

// The phase mark of a whole day: the day whose noon lies nearest to the phase moment.
int mondphase(int wholeDay);

} // namespace zf
