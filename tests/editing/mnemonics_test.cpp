// Every button of a box gets a letter of its own.
#include "editing/mnemonics.h"

#include <gtest/gtest.h>

using namespace zf;

namespace {

struct MnemonicCase {
    QStringList texts;
    QStringList marked;
};

} // namespace

TEST(Mnemonics, EachButtonGetsALetterNoOtherButtonHas) {
    const MnemonicCase cases[] = {
        {{"Ja", "Nein"}, {"&Ja", "&Nein"}},
        // Two answers with the same first letter: the second takes its next free one.
        {{"Ja", "Abbrechen", "Alle"}, {"&Ja", "&Abbrechen", "A&lle"}},
        {{"Beiseitelegen und leer beginnen", "Sicherung vom 01.12.2026 wiederherstellen", "Beenden"},
         {"&Beiseitelegen und leer beginnen", "&Sicherung vom 01.12.2026 wiederherstellen", "B&eenden"}},
        // Letter case does not make a letter free again.
        {{"ok", "OK"}, {"&ok", "O&K"}},
        // A leading blank or sign is skipped.
        {{" Heute", "(neu)"}, {" &Heute", "(&neu)"}},
        // A literal ampersand shows as it is.
        {{"A & B", "Alle"}, {"&A && B", "A&lle"}},
        {{"Zeit & Raum"}, {"&Zeit && Raum"}},
        {{"x", "x"}, {"&x", "x"}},
        {{"&"}, {"&&"}},
        {{"Ä", "ä", "Öl"}, {"&Ä", "ä", "&Öl"}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withMnemonics(c.texts), c.marked) << c.texts.join('|').toStdString();
}
