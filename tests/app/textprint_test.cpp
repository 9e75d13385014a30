/*
 * Covers text printing along two paths: straight onto a PDF printer, and through the print dialog.
 * The first path writes a real file and compares the page count that printTextOn returns with the
 * pages found in that file. The second lets a timer reject the dialog, so the test runs without a
 * user and expects false.
 */
#include "app/textprint.h"

#include "app_support.h"
#include "display/entrytext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

using namespace zf;

namespace {

// "/Type /Page" also matches the start of "/Type /Pages", so page tree nodes are taken off again:
// three pages under one node count 4 - 1 = 3.
int pdfPageCount(const QByteArray& pdf) {
    return static_cast<int>(pdf.count("/Type /Page") - pdf.count("/Type /Pages"));
}

QString days(int n) {
    QStringList lines;
    for (int i = 0; i < n; ++i) {
        lines << QStringLiteral("%1.12.2026 Montag Tag:%2 KW:52 ").arg(i % 28 + 1).arg(i + 1)
              << QStringLiteral("  10:00 Termin") << kDaySeparator;
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

TEST(TextPrintJob, PrintsThePagesAsTheJobZeitfalterTermine) {
    apptest::ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        QString text;
    };
    const Case cases[] = {{"no marked row", QString()}, {"sixty days", days(60)}};
    for (const Case& c : cases) {
        // The text length names the file, so the empty case writes 0.pdf and the two cases never
        // share one.
        const QString file = dir.filePath(QStringLiteral("%1.pdf").arg(c.text.size()));
        int pages = 0;
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            pages = printTextOn(printer, c.text);
            EXPECT_EQ(printer.docName(), QStringLiteral("Zeitfalter Termine")) << c.what;
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.what;
        const QByteArray pdf = f.readAll();
        EXPECT_EQ(pdfPageCount(pdf), pages) << c.what;
        EXPECT_EQ(pages > 1, !c.text.isEmpty()) << c.what;
    }
}

TEST(TextPrintJob, CancelledDialogPrintsNothing) {
    apptest::ensureApp();
    bool sawDialog = false;
    // Queued before the call because the dialog blocks in its own event loop, and the timer fires
    // inside that loop.
    QTimer::singleShot(0, [&sawDialog] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            sawDialog = true;
            d->reject();
        }
    });
    EXPECT_FALSE(printTextWithDialog(nullptr, days(3)));
    EXPECT_TRUE(sawDialog);
}
