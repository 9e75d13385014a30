#pragma once
// Printing the marked days as text: the printer set-up dialog and the print job around the display's text
// printout.
#include <QString>

class QPrinter;
class QWidget;

namespace zf {

// Prints `text` (lines joined by CR LF) on `printer` as the job "Zeitfalter Termine". Returns the number of
// pages, 0 when the printer could not be opened.
int printTextOn(QPrinter& printer, const QString& text);

// Shows the printer set-up dialog and prints `text` on the chosen printer; a cancelled dialog prints nothing.
// Returns whether a job was printed.
bool printTextWithDialog(QWidget* parent, const QString& text);

} // namespace zf
