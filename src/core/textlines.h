#pragma once
// Entry texts may hold line breaks: the editor's text, imported descriptions (LF, CR LF or a lone CR).
// Surfaces with room show the lines one below the other; one-line places join them with a visible mark.
#include <QString>
#include <QStringList>

namespace zf {

// What stands between two lines of a text shown on one line.
inline const QString kLineJoin = QStringLiteral(" / ");

// The text's lines without their line ends; blank lines are left out (they would only open gaps in a
// row). A text without any visible line gives one empty line.
QStringList textLines(const QString& text);
// The lines joined by kLineJoin, so that words of two lines never run together.
QString oneLineText(const QString& text);

} // namespace zf
