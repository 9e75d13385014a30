#pragma once
// Series appointments: whether a rule falls on a day, and the rule's German description.
#include "core/termin.h"

#include <QString>
#include <cstdint>

namespace zf {

// True when the series has an occurrence on the whole day of `date`; the exception list decides first.
bool occursOn(const TTermin& s, double date);

// True for the codes the rule families define: 0..2, 1000/2000 + W * 100 + M (W 0..7, M 0..12), 3000..3008.
bool isKnownRuleCode(std::int32_t code);

// German rule text of a code (family * 1000 + detail) and its number. A detail outside the word lists
// contributes an empty word, so a damaged rule still gives a readable sentence; an unknown family gives "".
QString STregeltext(std::int32_t code, std::int32_t number);
QString STregeltext(const TTermin& s);

} // namespace zf
