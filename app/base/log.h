#pragma once

#include <QLoggingCategory>

// The app's traces, one category a room, each silent unless switched on, for example
//   QT_LOGGING_RULES='tamrik.*.debug=true'
// A trace line names an operation or a state, never an access link or its token.
Q_DECLARE_LOGGING_CATEGORY(logCore) // tamrik.core: the tunnel core and its engine process
Q_DECLARE_LOGGING_CATEGORY(logApi)  // tamrik.api: the service's operations and their outcome
Q_DECLARE_LOGGING_CATEGORY(logHome) // tamrik.home: the home controller's sides and screens
Q_DECLARE_LOGGING_CATEGORY(logMain) // tamrik.main: the module's entry
