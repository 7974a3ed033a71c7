#pragma once

#include <QFileDevice>
#include <QProcess>
#include <QString>

#include <exception>
#include <stdexcept>

namespace tamrik {

// The app's own failures: a message meant for the user, in Russian.
class AppError : public std::exception {
public:
    explicit AppError(QString message) : text(std::move(message)), utf8(text.toUtf8()) {}
    const QString& message() const noexcept { return text; }
    const char* what() const noexcept override { return utf8.constData(); }

private:
    QString text;
    QByteArray utf8;
};

// A value of the wrong JSON type where a record expects another one.
class TypeError : public AppError {
public:
    using AppError::AppError;
};

// What the user reads for a failure the app did not foresee (a library's exception).
inline const QString unexpectedFailure = QStringLiteral("непредвиденная ошибка в программе");

// The text form of any failure: an AppError's message with the first "Exception: "
// removed, so a plain message shows as itself. Any other failure shows as
// unexpectedFailure, and its own words go to the debug output.
QString errorMessage(const std::exception& e);
QString errorMessage(std::exception_ptr e);

// What a screen shows for a failure: its own prefix followed by the failure's text.
QString errorText(const QString& prefix, std::exception_ptr e);

// Why a file could not be opened, read or written, in the user's words (the system's own
// texts are English on Linux and name no remedy). What lies at the path decides first (a
// folder in its place, no folder for it), then the system's error number of the failed
// call where one is known (0 otherwise), then the file's error.
QString fileFailure(const QString& path, QFileDevice::FileError error, int systemError = 0);
// Why an outside program could not be started or did not end well, in the user's words.
QString processFailure(QProcess::ProcessError error);

} // namespace tamrik
