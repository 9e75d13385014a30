#pragma once
// The filters derive from the settings and live with the session state; the painters include them here.
#include "session/filters.h"
