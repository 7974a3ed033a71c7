/*
 * Runs console programs without blocking the event loop and turns what they print into text fit
 * for an error message. runTool() collects the exit code and the raw bytes of both channels; a
 * non-zero code is no exception here but left for the caller to judge. toolWords() then picks the
 * bytes that explain a failure and decodes them through toolText().
 */
#include "tool.h"

#include "error.h"

#include <QProcess>
#include <QStandardPaths>
#include <QCoroProcess>

#include <memory>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace tamrik {

QCoro::Task<ToolResult> runTool(QString program, QStringList args, int timeoutMs) {
    // A missing tool would otherwise only show as a start that never comes.
    if (QStandardPaths::findExecutable(program).isEmpty())
        throw AppError(QStringLiteral("Не найдена программа ") + program);
    auto proc = std::make_unique<QProcess>();
    proc->setProgram(program);
    proc->setArguments(args);
    proc->setProcessChannelMode(QProcess::SeparateChannels);
    auto co = qCoro(*proc);
    // The limit counts for the start and again for the run: with the default 30000 ms a call may
    // take about 60 seconds, plus one more after a kill.
    const bool started = co_await co.start(QIODevice::ReadOnly, std::chrono::milliseconds(timeoutMs));
    if (!started)
        throw AppError(QStringLiteral("Не получилось запустить %1: %2").arg(program, processFailure(proc->error())));
    const bool finished = co_await co.waitForFinished(std::chrono::milliseconds(timeoutMs));
    if (!finished) {
        proc->kill();
        co_await co.waitForFinished(std::chrono::milliseconds(1000));
        throw AppError(QStringLiteral("%1 не ответил вовремя").arg(program));
    }
    ToolResult result;
    // exitCode() means nothing after a crash, so -1 stands for that.
    result.exitCode = proc->exitStatus() == QProcess::NormalExit ? proc->exitCode() : -1;
    result.output = proc->readAllStandardOutput();
    result.errorOutput = proc->readAllStandardError();
    co_return result;
}

QString toolText(const QByteArray& bytes) {
#ifdef Q_OS_WIN
    if (bytes.isEmpty())
        return {};
    // The app has no console of its own; its tools then write in the OEM code page.
    UINT codePage = ::GetConsoleOutputCP();
    if (codePage == 0)
        codePage = ::GetOEMCP();
    // The first call only counts UTF-16 units. With an explicit byte length no terminator is
    // counted or written, so n is exactly the string's size.
    const int n = ::MultiByteToWideChar(codePage, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (n <= 0)
        return QString::fromLatin1(bytes);
    QString text(n, Qt::Uninitialized);
    ::MultiByteToWideChar(codePage, 0, bytes.constData(), int(bytes.size()),
                          reinterpret_cast<wchar_t*>(text.data()), n);
    return text;
#else
    return QString::fromLocal8Bit(bytes);
#endif
}

QString toolWords(const ToolResult& result, const QString& tool) {
    QString why = toolText(result.errorOutput).trimmed();
    if (why.isEmpty())
        why = toolText(result.output).trimmed();
    if (why.isEmpty())
        why = QStringLiteral("%1 завершился с кодом %2").arg(tool).arg(result.exitCode);
    return why;
}

} // namespace tamrik
