#include "core/textlines.h"

#include <gtest/gtest.h>

using namespace zf;

namespace {

TEST(TextLines, SplitAtEveryKindOfLineEnd) {
    struct Case {
        const char* text;
        QStringList lines;
        const char* oneLine;
    } cases[] = {
        {"Zahnarzt", {"Zahnarzt"}, "Zahnarzt"},
        {"", {""}, ""},
        {"Komma, Semikolon\nzweite Zeile",
         {"Komma, Semikolon", "zweite Zeile"},
         "Komma, Semikolon / zweite Zeile"},
        {"a\r\nb\rc", {"a", "b", "c"}, "a / b / c"},
        // Blank lines and line ends at either end open no gap and leave no dangling mark.
        {"\na\n\n \nb\r\n", {"a", "b"}, "a / b"},
        {"\n\r\n", {""}, ""},
        // Blanks inside a line stay as typed.
        {"  eingerückt\n", {"  eingerückt"}, "  eingerückt"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(textLines(text), c.lines) << c.text;
        EXPECT_EQ(oneLineText(text), QString::fromUtf8(c.oneLine)) << c.text;
    }
}

} // namespace
