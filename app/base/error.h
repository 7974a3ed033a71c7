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

// Which text of a failure the user reads. Either way a failure of the app's own (an
// AppError; a service's refusal, ApiError, by its message alone) speaks in its own
// words, and any other failure (a library's exception) shows as unexpectedFailure while
// its own words go to the debug output.
enum class FailureText {
    // The error text: the first "Exception: " removed, so that a failure raised with a
    // plain message shows as that message. What a failed connect, the free trial, the
    // update, the secondary screens' actions and every other failure show.
    ErrorText,
    // The text form exactly as it is: what the code login, the payment mark and the
    // deletion show, and a service's refusal wherever its message stands alone (the
    // 403 of a connect, the account card).
    TextForm,
};
QString failureText(std::exception_ptr e, FailureText form = FailureText::ErrorText);
QString failureText(const std::exception& e, FailureText form = FailureText::ErrorText);

// Why a file could not be opened, read or written, in the user's words (the system's own
// texts are English on Linux and name no remedy). What lies at the path decides first (a
// folder in its place, no folder for it), then the system's error number of the failed
// call where one is known (0 otherwise), then the file's error.
QString fileFailure(const QString& path, QFileDevice::FileError error, int systemError = 0);
// Why an outside program could not be started or did not end well, in the user's words.
QString processFailure(QProcess::ProcessError error);

} // namespace tamrik
