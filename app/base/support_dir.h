#pragma once

#include <QString>

namespace tamrik {

// The per-user folder in which the tunnel core keeps its files and the preferences
// store its values. Created when missing. Throws AppError when it cannot be had.
QString supportDir();

// Points supportDir() at another folder (tests); an empty text restores the rule.
void setSupportDirOverride(const QString& dir);

} // namespace tamrik
