#pragma once

#include <QByteArray>
#include <QString>

namespace tamrik {

// Writes the whole file next to its final place and renames it over the old one, so a
// crash never leaves half a file. The file is readable by the user alone where the
// platform allows. Throws AppError on failure.
void writeFileAtomic(const QString& path, const QByteArray& data);

// dir + the platform's separator + name.
QString joinPath(const QString& dir, const QString& name);

} // namespace tamrik
