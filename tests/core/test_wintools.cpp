// The Windows console tool stand-ins print what the real tools print, byte for byte.
#include "fixture.h"

#include <QRegularExpression>
#include <QStringEncoder>

using namespace tamrik::testing;

namespace {
// What one finished run left behind. The two streams stay apart because the tests check which one
// a message lands on: "reg add" reports success on standard output, "reg import" on standard
// error.
struct Result {
    int exitCode;
    QByteArray output, errorOutput;
};
Result tool(const QString& name, const QStringList& args) {
    QProcess p;
    p.start(TAMRIK_FAKE_BIN "/" + name, args);
    p.waitForFinished();
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}
const QByteArray keyShown =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Goes to standard error with exit code 1, whether a query, a delete or an export missed its
// target.
const QByteArray notFound =
    "ERROR: The system was unable to find the specified registry key or value.\r\n";
const QByteArray done = "The operation completed successfully.\r\n";
} // namespace

// Each test builds its own FakeMachine first, which starts without proxy values, then runs the
// tools as separate processes. What one call writes must therefore outlive that process for the
// next call to find it.
class TestWintools : public QObject {
    Q_OBJECT

private slots:
    void regKeepsValuesAsRegDoes() {
        FakeMachine m;
        // regCall puts "reg" in front, the form in which calls are recorded; mid(1) drops it
        // because tool() gets the name separately.
        const QStringList query = regCall("query", "ProxyEnable").mid(1);
        Result r = tool("reg", query);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.output, QByteArray());
        QCOMPARE(r.errorOutput, notFound);

        r = tool("reg", regCall("add", "ProxyEnable", "REG_DWORD", "1").mid(1));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.output, done);
        r = tool("reg", query);
        QCOMPARE(r.exitCode, 0);
        // The number went in as decimal 1 and comes back as 0x1. Fields are set off by four
        // spaces, and a blank line stands before the key and after the value.
        QCOMPARE(r.output, "\r\n" + keyShown + "\r\n    ProxyEnable    REG_DWORD    0x1\r\n\r\n");

        // An empty text: the data column stays empty.
        tool("reg", regCall("add", "ProxyOverride", "REG_SZ", "").mid(1));
        QVERIFY(tool("reg", regCall("query", "ProxyOverride").mid(1))
                    .output.contains("\r\n    ProxyOverride    REG_SZ    \r\n"));

        r = tool("reg", regCall("delete", "ProxyEnable").mid(1));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(tool("reg", query).exitCode, 1);
        // Deleting a value that is already gone is an error, not a silent success.
        r = tool("reg", regCall("delete", "ProxyEnable").mid(1));
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.errorOutput, notFound);

        // A bad number for a DWORD is refused like reg refuses it.
        QCOMPARE(tool("reg", regCall("add", "ProxyEnable", "REG_DWORD", "yes").mid(1)).exitCode, 1);

        // Any key, long or short root names alike.
        const QStringList guid{"add", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography",
                               "/v",  "MachineGuid",
                               "/t",  "REG_SZ",
                               "/d",  "6f1c2a4e-0b7d-4c55-9e8a-2d3f4b5c6d7e",
                               "/f"};
        QCOMPARE(tool("reg", guid).exitCode, 0);
        // Written under the long root name and queried under HKLM: both must reach the same key,
        // and the answer spells the root in full.
        r = tool("reg", {"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "/v", "MachineGuid"});
        QCOMPARE(r.output,
                 QByteArray(
                     "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n"
                     "    MachineGuid    REG_SZ    6f1c2a4e-0b7d-4c55-9e8a-2d3f4b5c6d7e\r\n\r\n"));

        // Every call is recorded with its arguments exactly.
        QCOMPARE(m.calls().first(), QStringList{"reg"} + query);
        QCOMPARE(m.calls().last(),
                 (QStringList{"reg", "query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "/v",
                              "MachineGuid"}));
    }

    // "reg query KEY" lists the key's values, a blank line, then its subkeys by full
    // name; "reg import" writes a registry file's values in order. The bytes are those
    // Wine 8's reg.exe printed for the same registry.
    void regQueriesAWholeKeyAndImports() {
        FakeMachine m;
        const QStringList queryKey{"query", proxyKey};
        Result r = tool("reg", queryKey);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.errorOutput, notFound);

        tool("reg", regCall("add", "ProxyEnable", "REG_DWORD", "1").mid(1));
        tool("reg", regCall("add", "ProxyServer", "REG_SZ", "").mid(1));
        // This makes Zones exist merely as the parent of 0, with no values of its own, which the
        // query of Zones below relies on.
        tool("reg",
             {"add", proxyKey + "\\Zones\\0", "/v", "Flags", "/t", "REG_DWORD", "/d", "1", "/f"});
        tool("reg", {"add", proxyKey + "\\ZoneMap", "/v", "AutoDetect", "/t", "REG_DWORD", "/d",
                     "0", "/f"});
        r = tool("reg", queryKey);
        QCOMPARE(r.exitCode, 0);
        // Subkeys do not come in the order they were made: ZoneMap was added after Zones but is
        // listed before it. Just the direct children appear, so Zones\0 is absent here.
        QCOMPARE(r.output, "\r\n" + keyShown + "\r\n    ProxyEnable    REG_DWORD    0x1\r\n" +
                            "    ProxyServer    REG_SZ    \r\n\r\n" + keyShown + "\\ZoneMap\r\n" +
                            keyShown + "\\Zones\r\n");
        // A key with subkeys but no values of its own shows only the subkeys.
        r = tool("reg", {"query", proxyKey + "\\Zones"});
        QCOMPARE(r.output, "\r\n" + keyShown + "\\Zones\\0\r\n");

        // UTF-16 with its mark, as the core writes it; a line it cannot read is passed over.
        const QString text = "Windows Registry Editor Version 5.00\r\n\r\n[" + QString(keyShown) +
                             "]\r\n\"ProxyServer\"=\"127.0.0.1:4242\"\r\n"
                             "\"ProxyOverride\"=\"a\\\\b\\\"c;<local>\"\r\n"
                             "\"Odd\"=hex:00\r\n\"ProxyEnable\"=dword:0000001f\r\n"
                             "\"Gone\"=-\r\n\"ProxyServer\"=-\r\n\"ProxyServer\"=\"again\"\r\n\r\n";
        // encode() returns a lazy object that refers to the encoder, so it is turned into a
        // QByteArray here, while the encoder still exists.
        const auto utf16 = [](const QString& t) {
            QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
            return QByteArray(encoder.encode(t));
        };
        const QString file = m.win.path() + "/values.reg";
        writeAll(file, utf16(text));
        r = tool("reg", {"import", file});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.errorOutput, done);
        QCOMPARE(m.values(), (QMap<QString, QString>{{"ProxyEnable", "REG_DWORD|0x1f"},
                                                     {"ProxyServer", "REG_SZ|again"},
                                                     {"ProxyOverride", "REG_SZ|a\\b\"c;<local>"}}));

        // A value it may not write ends the import there.
        m.addFault("reg import ProxyOverride");
        writeAll(file, utf16(QString(text).replace("again", "third")));
        r = tool("reg", {"import", file});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.errorOutput, QByteArray("ERROR: Error accessing the registry.\r\n"));
        QCOMPARE(m.values().value("ProxyServer"), QString("REG_SZ|127.0.0.1:4242"));
        QCOMPARE(m.values().value("ProxyEnable"), QString("REG_DWORD|0x1f"));
        QCOMPARE(tool("reg", {"import", file + ".absent"}).exitCode, 1);
    }

    // "reg export" writes the key and its subkeys as Windows does, UTF-16 with its mark;
    // "reg query" through a pipe shows what the console's code page lacks as "?".
    void regExportsAKeyWholeAndQueryLosesWhatTheCodePageLacks() {
        FakeMachine m;
        const QString file = m.win.path() + "/out.reg";
        QCOMPARE(tool("reg", {"export", proxyKey, file, "/y"}).errorOutput, notFound);
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        m.setValue("ProxyOverride", "REG_SZ", "*.пример.рф;\"q\"\\<local>");
        m.setValue("AutoConfigURL", "REG_EXPAND_SZ", "%USERPROFILE%\\proxy.pac");
        tool("reg", {"add", proxyKey + "\\Zones\\0", "/v", "Flags", "/t", "REG_DWORD", "/d", "1", "/f"});

        Result r = tool("reg", {"export", proxyKey, file, "/y"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.output, done);
        // Values come in the order they were set. Expandable text is written as its UTF-16LE bytes
        // with the closing zero, so "%" gives 25,00 and the end 00,00; long data continues after a
        // backslash. Zones has no values and gets no section.
        const QString expected =
            "Windows Registry Editor Version 5.00\r\n\r\n[" + QString(keyShown) + "]\r\n"
            "\"ProxyEnable\"=dword:00000001\r\n"
            "\"ProxyOverride\"=\"*.пример.рф;\\\"q\\\"\\\\<local>\"\r\n"
            "\"AutoConfigURL\"=hex(2):25,00,55,00,53,00,45,00,52,00,50,00,52,00,4f,00,46,00,\\\r\n"
            "  49,00,4c,00,45,00,25,00,5c,00,70,00,72,00,6f,00,78,00,79,00,2e,00,70,00,61,\\\r\n"
            "  00,63,00,00,00\r\n\r\n"
            "[" + QString(keyShown) + "\\Zones\\0]\r\n\"Flags\"=dword:00000001\r\n\r\n";
        QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QCOMPARE(readAll(file), QByteArray(encoder.encode(expected)));
        // Without /y an existing file is not overwritten.
        QCOMPARE(tool("reg", {"export", proxyKey, file}).exitCode, 1);

        // The same value the export kept whole: here the six letters of "пример" become six
        // question marks, while quotes and the backslash are shown without escapes.
        r = tool("reg", regCall("query", "ProxyOverride").mid(1));
        QCOMPARE(r.output, "\r\n" + keyShown + "\r\n    ProxyOverride    REG_SZ    *.??????.??;\"q\"\\<local>\r\n\r\n");
    }

    void faultsMakeTheNamedCallFail() {
        FakeMachine m;
        // A fault names the tool, the action and the value, so adding ProxyOverride below still
        // succeeds.
        m.addFault("reg add ProxyServer");
        const Result r = tool("reg", regCall("add", "ProxyServer", "REG_SZ", "x").mid(1));
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.errorOutput, QByteArray("ERROR: Access is denied.\r\n"));
        QCOMPARE(tool("reg", regCall("add", "ProxyOverride", "REG_SZ", "x").mid(1)).exitCode, 0);
    }

    void processToolsSeeRealProcesses() {
        FakeMachine m;
        // A real child process, so that the tools' answers can be checked against what QProcess
        // itself sees of it.
        QProcess sleeper;
        sleeper.start("sleep", {"30"});
        QVERIFY(sleeper.waitForStarted());
        const QString pid = QString::number(sleeper.processId());

        Result r = tool("tasklist", {"/FI", "PID eq " + pid, "/NH"});
        QCOMPARE(r.exitCode, 0);
        // "sleep.exe" has 9 characters, so 16 spaces fill its 25 columns. Memory use varies from
        // run to run and is matched by shape alone.
        QVERIFY2(QRegularExpression("^\r\nsleep\\.exe {16} {0,7}" + pid +
                                    " Console {20}1 {5,}[0-9,]+ K\r\n$")
                     .match(QString(r.output))
                     .hasMatch(),
                 r.output.constData());
        // After the blank line: image name in 25 columns, a space, the pid right-aligned in 8.
        QCOMPARE(r.output.indexOf(pid.toUtf8()) + pid.size(), 2 + 25 + 1 + 8);

        // The engine's image name filter spares other programs.
        r = tool("tasklist", {"/FI", "PID eq " + pid, "/FI", "IMAGENAME eq xray.exe", "/NH"});
        // No match still exits with 0, so a caller has to read the text to tell the two cases
        // apart.
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.output,
                 QByteArray("INFO: No tasks are running which match the specified criteria.\r\n"));
        r = tool("taskkill", {"/PID", pid, "/F", "/FI", "IMAGENAME eq xray.exe"});
        QCOMPARE(r.exitCode, 0);
        // Exit code 0 from taskkill does not prove a kill. The state is checked first because
        // waitForFinished also returns false for a process that is not running; here false must
        // mean it outlived the 200 ms.
        QVERIFY(sleeper.state() == QProcess::Running && !sleeper.waitForFinished(200));

        r = tool("taskkill", {"/PID", pid, "/F"});
        QCOMPARE(r.output,
                 "SUCCESS: The process with PID " + pid.toUtf8() + " has been terminated.\r\n");
        QVERIFY(sleeper.waitForFinished(5000));
    }

    void netSessionAnswersByElevation() {
        FakeMachine m;
        Result r = tool("net", {"session"});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.errorOutput,
                 QByteArray("System error 5 has occurred.\r\n\r\nAccess is denied.\r\n\r\n"));
        // The switch acts on the next run of the tool: the same call goes from exit code 2 to 0.
        m.setElevated(true);
        r = tool("net", {"session"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.output, QByteArray("There are no entries in the list.\r\n\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestWintools)
#include "test_wintools.moc"
