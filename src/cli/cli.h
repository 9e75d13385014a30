#pragma once
#include <QStringList>

namespace zf::cli {

// Exit codes: 0 success, 1 failure (German message on standard error), 2 wrong usage.
int run(const QStringList& args);

} // namespace zf::cli
