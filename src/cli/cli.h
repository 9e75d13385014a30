#pragma once
#include "session/session.h"

#include <QStringList>

namespace zf::cli {

// Runs one command on the session (opened by the command itself; its entries are loaded where needed).
// Exit codes: 0 success, 1 failure (German message on standard error), 2 wrong usage.
int run(const QStringList& args, Session& session);

} // namespace zf::cli
