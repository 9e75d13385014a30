#pragma once
#include "core/kalender.h"

#include <QStringList>

namespace zf::cli {

// Runs one command on the entry list `kal` (loaded by the command itself).
// Exit codes: 0 success, 1 failure (German message on standard error), 2 wrong usage.
int run(const QStringList& args, Kalender& kal);

} // namespace zf::cli
