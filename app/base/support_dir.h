#pragma once

#include <QString>

namespace tamrik {

// The per-user folder in which the tunnel core keeps its files and the preferences
// store its values. Created when missing. Throws AppError when it cannot be had.
QString supportDir();

// Points supportDir() at another folder (tests); an empty text restores the rule.
void setSupportDirOverride(const QString& dir);

// The rule behind supportDir(), apart from the system it asks: the base folder, then the
// company folder, then the product folder. Both names are made fit for a folder name
// (characters Windows forbids in file names become "_", trailing white space and dots
// go); without a company name the product folder sits in the base folder, without a
// product name the executable's file name without its extension stands in.
QString supportDirFor(const QString& base, const QString& company, const QString& product,
                      const QString& executableName);
QString folderNameOf(const QString& name);

} // namespace tamrik
