#include "log.h"

// Debug lines are off unless a rule switches them on; information and warnings show.
Q_LOGGING_CATEGORY(logCore, "tamrik.core", QtInfoMsg)
Q_LOGGING_CATEGORY(logApi, "tamrik.api", QtInfoMsg)
Q_LOGGING_CATEGORY(logHome, "tamrik.home", QtInfoMsg)
Q_LOGGING_CATEGORY(logMain, "tamrik.main", QtInfoMsg)
