/*
 * Sends a text to a printer, either one the caller has prepared or one the user picks in the print
 * dialog, where cancelling prints nothing.
 */
#include "app/textprint.h"

#include "display/entrytext.h"

#include <QPrintDialog>
#include <QPrinter>

namespace zf {

int printTextOn(QPrinter& printer, const QString& text) {
    printer.setDocName(kTextPrintTitle);
    return printText(printer, text);
}

bool printTextWithDialog(QWidget* parent, const QString& text) {
    QPrinter printer;
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    return printTextOn(printer, text) > 0;
}

} // namespace zf
