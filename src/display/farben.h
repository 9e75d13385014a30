#pragma once
// Colour values 0x00BBGGRR as Qt colours, and Farben.ini, the custom colours of the colour chooser.
#include "core/result.h"
#include "display/design.h"
#include "storage/atomicfile.h"

#include <QColor>
#include <QStringList>
#include <array>

namespace zf {

// 0x00BBGGRR as a colour. Values whose highest byte is 0xFF are Windows system colours (index in the low
// byte, as older designs carry them); they are resolved through the application palette. Any other value
// with the highest byte set keeps its low 24 bits.
QColor toQColor(TColor c);
TColor fromQColor(const QColor& c);

// The 16 slots ColorA ... ColorP of the colour chooser.
class CustomColors {
public:
    static constexpr int kCount = 16;
    static constexpr TColor kEmpty = 0xFFFFFFFFu; // written as "FFFFFFFF"

    std::array<TColor, kCount> colors;

    CustomColors() { colors.fill(kEmpty); }

    // Reads <dataDir>/Farben.ini when it exists. A missing or unreadable file leaves all slots empty;
    // a line that is not "ColorX=<hex>" leaves its slot empty.
    void load(const QString& dataDir);
    // Writes the 16 lines when their text differs from what load read. Returns whether it wrote.
    Result<bool> saveIfChanged(const QString& dataDir, const WriteOptions& opt = {});

    // "ColorA=FFFFFFFF" ...: six hex digits (upper case) for a colour, FFFFFFFF for an empty slot.
    QStringList lines() const;

private:
    QStringList loadedLines_;
};

QString farbenIniPath(const QString& dataDir);

} // namespace zf
