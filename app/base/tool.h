#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace tamrik {

struct ToolResult {
    int exitCode = -1;
    QByteArray output;      // what it wrote on standard output
    QByteArray errorOutput; // what it wrote on standard error
};

// Runs an outside tool by name through the search path with an argument list (never a
// shell), waits for it to end and hands back its exit code and whole output. A tool that
// cannot be started throws AppError.
QCoro::Task<ToolResult> runTool(QString program, QStringList args, int timeoutMs = 30000);

// What a tool said of its failure, in its own words: its standard error, else its
// standard output, else "<tool> завершился с кодом N". Never empty.
QString toolWords(const ToolResult& result, const QString& tool);

// A console tool's output as text. Windows console tools write in the console's output
// code page when piped (OEM, such as 866 on a Russian system), not in the ANSI one.
QString toolText(const QByteArray& bytes);

} // namespace tamrik
