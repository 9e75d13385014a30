/*
 * Builds and runs the information dialog. The constructor puts together the version, two folder
 * rows, the component table and a close button, and wires the close timer without starting it.
 * showInfo starts that timer on request and shows the dialog. The button and the timer both end in
 * reject(), which passes through done(), where the timer is stopped.
 */
#include "app/infowindow.h"

#include "storage/components.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zf {

namespace {

// The click handler keeps its own copies of `open` and `folder`, so it does not depend on the
// caller's arguments staying alive. With an empty `open` a click does nothing.
QPushButton* folderRow(QWidget* parent, QFormLayout* form, const QString& caption, const QString& folder,
                       const std::function<void(const QString&)>& open) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* path = new QLabel(QDir::toNativeSeparators(folder), row);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* button = new QPushButton(QStringLiteral("Öffnen"), row);
    QObject::connect(button, &QPushButton::clicked, row, [open, folder] {
        if (open) open(folder);
    });
    h->addWidget(path, 1);
    h->addWidget(button);
    form->addRow(caption, row);
    return button;
}

} // namespace

InfoWindow::InfoWindow(Paths paths, std::function<void(const QString&)> openFolder, QWidget* parent)
    : QDialog(parent), paths_(std::move(paths)), openFolder_(std::move(openFolder)) {
    setWindowTitle(QStringLiteral("Info"));
    // The bold tags make the label read its text as HTML, so the version is escaped to appear
    // literally.
    version_ = new QLabel(QStringLiteral("<b>Zeitfalter %1</b>").arg(programVersion().toHtmlEscaped()), this);
    auto* about = new QLabel(QStringLiteral("Kalender, Termine, Aufgaben und Notizen."), this);
    auto* form = new QFormLayout;
    // Read from the members: the parameters were moved from in the initialiser list.
    folderRow(this, form, QStringLiteral("Datenordner:"), paths_.data, openFolder_);
    folderRow(this, form, QStringLiteral("Programmordner:"), paths_.program, openFolder_);

    components_ = new QTreeWidget(this);
    components_->setRootIsDecorated(false);
    components_->setHeaderLabels({QStringLiteral("Bibliothek"), QStringLiteral("Version"),
                                  QStringLiteral("Lizenz"), QStringLiteral("Webseite")});
    for (const Component& c : components())
        components_->addTopLevelItem(new QTreeWidgetItem({c.name, c.version, c.licence, c.homepage}));
    components_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* licences =
        new QLabel(QStringLiteral("Die vollständigen Lizenztexte der Bibliotheken liegen bei ihren "
                                  "Paketen (unter Debian in /usr/share/doc/<Paket>/copyright)."),
                   this);
    licences->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* v = new QVBoxLayout(this);
    v->addWidget(version_);
    v->addWidget(about);
    v->addLayout(form);
    v->addWidget(components_, 1);
    v->addWidget(licences);
    v->addWidget(buttons);
    resize(560, 380);

    closeTimer_.setSingleShot(true);
    connect(&closeTimer_, &QTimer::timeout, this, [this] { reject(); });
}

void InfoWindow::showInfo(int closeAfterMs, bool wait) {
    // Must come before exec(), which returns only when the dialog has closed. 60000 closes it
    // after a minute; 0 or less starts no timer.
    if (closeAfterMs > 0) closeTimer_.start(closeAfterMs);
    if (wait) exec();
    else open();
}

void InfoWindow::done(int r) {
    // A timer still running would otherwise reject the dialog if it were shown again before the
    // timeout.
    closeTimer_.stop();
    QDialog::done(r);
}

} // namespace zf
