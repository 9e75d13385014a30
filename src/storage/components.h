#pragma once
// The libraries the program is built on, with the versions it runs with and their licences, for the
// information window and the tool's version output.
#include <QList>
#include <QString>

namespace zf {

struct Component {
    QString name;
    QString version;
    QString licence; // SPDX identifier
    QString homepage;
};

QList<Component> components();

} // namespace zf

namespace zf {
// "6.0.0": the version the program was built as.
QString programVersion();
} // namespace zf
