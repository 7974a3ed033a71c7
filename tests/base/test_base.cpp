// Shared pieces: whole-file writes, failure texts, the browser hand-over, outside tools.
#include "api/api_error.h"
#include "base/error.h"
#include "base/files.h"
#include "base/launcher.h"
#include "base/tool.h"
#include "message_log.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace tamrik;

// Each test drives one shared helper with real files, processes or thrown errors. Methods ending
// in `_data` fill a table, and Qt Test runs the method of the same name without that ending once
// for each row, reading the columns with QFETCH. A failing QVERIFY or QCOMPARE returns from the
// method at once, so anything that must be undone is undone before the checks wherever the order
// allows it.
class TestBase : public QObject {
    Q_OBJECT

private slots:
    // The second text is shorter on purpose: a write over the old bytes without cutting the file
    // would leave "42rst, a longer text", and the exact comparison with "42" would fail.
    void atomicWriteReplacesWholeAndIsPrivate() {
        QTemporaryDir dir;
        const QString path = joinPath(dir.path(), QStringLiteral("core.pid"));
        writeFileAtomic(path, "first, a longer text");
        writeFileAtomic(path, "42");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("42"));
        // Only the group and other bits are masked in, so the owner's rights may be anything while
        // a single readable or writable bit for anyone else fails the test.
        QCOMPARE(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                    QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"core.pid"});
    }

    // A write that cannot be done says why in the user's words: the system's own texts
    // are English and name no remedy.
    void atomicWriteFailureSaysWhy_data() {
        // `place` is a keyword that the test turns into a folder state; `reason` is only the
        // beginning of the expected explanation, so the folder's path may follow "нет папки ".
        QTest::addColumn<QString>("place"); // what lies where the file goes
        QTest::addColumn<QString>("reason");
        QTest::addRow("missing folder") << "absent" << "нет папки ";
        QTest::addRow("folder in the file's place") << "folder" << "на месте файла лежит папка";
        QTest::addRow("folder without write access") << "locked" << "нет доступа";
    }
    void atomicWriteFailureSaysWhy() {
        QFETCH(QString, place);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = dir.path() + "/config.json";
        if (place == "absent")
            path = dir.path() + "/absent/config.json";
        // A folder named config.json takes the place of the target file, so the path exists but
        // cannot be replaced by a file.
        if (place == "folder")
            QVERIFY(QDir(dir.path()).mkdir("config.json"));
        // The folder keeps read and execute rights, so it can still be listed and entered; only
        // creating files in it is refused.
        if (place == "locked") {
            QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            // Permission bits do not hold for root, so the row proves nothing there. The trial
            // open may itself create config.json, which is why the file is removed and the rights
            // are put back before the skip.
            if (QFileInfo(dir.path()).isWritable() || QFile(path).open(QIODevice::WriteOnly)) {
                QFile::remove(path);
                QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner);
                QSKIP("this user writes into any folder (root)");
            }
        }
        // It stays empty if nothing is thrown, and the prefix check below then fails, so a write
        // that wrongly succeeds is caught without a separate flag.
        QString message;
        try {
            writeFileAtomic(path, "{}");
        } catch (const AppError& e) {
            message = e.message();
        }
        // This comes before the checks because a failed check leaves the method, and the temporary
        // folder cannot be emptied by its destructor while it lacks write access.
        QFile::setPermissions(dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(message.startsWith("Не получилось записать файл " + QDir::toNativeSeparators(path) + ": "),
                 qPrintable(message));
        // Cuts after the first ": ", so "Не получилось записать файл /tmp/x/config.json: нет
        // доступа" leaves "нет доступа".
        const QString why = message.mid(message.indexOf(": ") + 2);
        QVERIFY2(why.startsWith(reason), qPrintable(why));
        // Nothing but the folder's own name is in Latin letters.
        QString words = why;
        // The folder's path is in Latin letters and may rightly appear in the reason, so it is
        // taken out before the search for English words.
        words.remove(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
        QVERIFY2(!words.contains(QRegularExpression("[A-Za-z]")), qPrintable(why));
        // No file may remain after a failed write, hidden temporary ones included. The filter
        // lists files alone, so the config.json folder of the second case does not count.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Every failure the user reads goes through one rule, in one of two forms: the error
    // text drops the first "Exception: ", the text form stands as it is; a service's
    // refusal speaks by its message alone in both.
    void failureTextByKind_data() {
        // `kind` picks the exception class, `thrown` is its message, and `shown` is what the user
        // must read in the chosen form.
        QTest::addColumn<QString>("kind"); // "app", "refusal", "network"
        QTest::addColumn<QString>("thrown");
        QTest::addColumn<bool>("textForm"); // FailureText::TextForm, else ErrorText
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "app" << "Нет связи" << false << "Нет связи";
        QTest::newRow("marker") << "app" << "Exception: Нет связи" << false << "Нет связи";
        // One marker goes and the second stays: "Exception: a Exception: b" becomes "a Exception:
        // b".
        QTest::newRow("only first") << "app" << "Exception: a Exception: b" << false
                                    << "a Exception: b";
        // The marker is taken out where it first occurs, not just at the start: "Ошибка.
        // Exception: b" becomes "Ошибка. b".
        QTest::newRow("marker inside") << "app" << "Ошибка. Exception: b" << false << "Ошибка. b";
        QTest::newRow("text form keeps it") << "app" << "Exception: Код устарел" << true
                                            << "Exception: Код устарел";
        QTest::newRow("refusal, error text") << "refusal" << "Exception: лимит" << false << "лимит";
        QTest::newRow("refusal, text form") << "refusal" << "Exception: лимит" << true
                                            << "Exception: лимит";
        QTest::newRow("network") << "network" << "Exception: Нет связи с сервером" << false
                                 << "Нет связи с сервером";
    }
    void failureTextByKind() {
        QFETCH(QString, kind);
        QFETCH(QString, thrown);
        QFETCH(bool, textForm);
        // The exceptions are made without being thrown, since failureText takes an exception_ptr.
        // Any `kind` other than "refusal" and "network" falls through to a plain AppError.
        const std::exception_ptr failure =
            kind == "refusal"   ? std::make_exception_ptr(ApiError(thrown, 429))
            : kind == "network" ? std::make_exception_ptr(NetworkError(thrown, false))
                                : std::make_exception_ptr(AppError(thrown));
        const FailureText form = textForm ? FailureText::TextForm : FailureText::ErrorText;
        QTEST(failureText(failure, form), "shown");
    }

    // A library's own failure (the JSON parser's, the runtime's) is never shown: the user
    // reads Russian, and its words go to the debug output without what it last read.
    void foreignFailuresAreNotShown_data() {
        QTest::addColumn<QString>("config");
        // This text breaks off inside the array, so parsing itself throws. The next row is valid
        // JSON, but asking an array for the key "inbounds" throws a type error; the two rows thus
        // cover two exception classes of the library.
        QTest::newRow("parse error") << "{\"inbounds\": [secret-uuid";
        QTest::newRow("type error") << "[1, 2]";
    }
    void foreignFailuresAreNotShown() {
        QFETCH(QString, config);
        std::exception_ptr failure;
        try {
            (void)nlohmann::json::parse(config.toStdString()).at("inbounds");
        } catch (...) {
            failure = std::current_exception();
        }
        // Without this check, a text that raised no error would pass a null pointer on to
        // failureText.
        QVERIFY(failure);
        // The log must exist before failureText runs, because the library's words are expected in
        // the debug output written during that call.
        const test::MessageLog debug;
        for (const FailureText form : {FailureText::ErrorText, FailureText::TextForm})
            QCOMPARE(failureText(failure, form), QString("непредвиденная ошибка в программе"));
        const QString said = debug.lines().join('\n');
        QVERIFY2(said.contains("json.exception"), qPrintable(said));
        QVERIFY2(!said.contains("secret-uuid"), qPrintable(said));
        // The marker does not rescue a foreign exception: the class decides, so even "Exception:
        // boom" from the runtime gives the general text.
        QCOMPARE(failureText(std::make_exception_ptr(std::runtime_error("Exception: boom"))),
                 unexpectedFailure);
    }

    void openUrlOnlyHandsOverWebAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://example.org/download/x.zip" << true;
        QTest::newRow("http upper") << "HTTP://example.org/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("empty") << "" << false;
    }
    void openUrlOnlyHandsOverWebAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        QList<QUrl> seen;
        setUrlOpener([&](const QUrl& u) {
            seen << u;
            return true;
        });
        bool failed = false;
        try {
            openUrl(address);
        } catch (const AppError&) {
            failed = true;
        }
        // A refusal has to show in two ways: openUrl throws AppError, and the opener is not called
        // at all. An accepted address reaches the opener exactly once.
        QCOMPARE(!failed, opened);
        QCOMPARE(seen.size(), opened ? 1 : 0);
        setUrlOpener({});
    }

    // The address itself is good here, so the AppError can come only from the opener answering
    // false.
    void openUrlReportsARefusingBrowser() {
        setUrlOpener([](const QUrl&) { return false; });
        QVERIFY_THROWS_EXCEPTION(AppError, openUrl("https://example.org/"));
        setUrlOpener({});
    }

    // The shell command writes to both streams and ends with 3, so a mix-up of the streams or a
    // lost exit code shows in the three comparisons.
    void runToolCollectsExitCodeAndOutput() {
        bool done = false;
        ToolResult r;
        // The closure must outlive its coroutine: the captures live in it, not in the frame.
        auto body = [&]() -> QCoro::Task<> {
            // Arguments built first: g++ 12 cannot keep an initializer list alive across co_await.
            const QStringList args{"-c", "printf out; printf err >&2; exit 3"};
            r = co_await runTool("sh", args);
            // Set after the result is stored, so the waiting loop below never sees a half-filled
            // `r`.
            done = true;
        };
        auto task = body();
        // Runs the event loop while waiting, which the process needs in order to report its end; a
        // plain blocking wait would hold the coroutine up.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.output, QByteArray("out"));
        QCOMPARE(r.errorOutput, QByteArray("err"));
    }

    // A program that cannot be started is an AppError, not a result with some exit code. It is
    // caught inside the coroutine so that `done` is still set and the wait ends at once.
    void runToolFailsForMissingProgram() {
        bool failed = false, done = false;
        auto body = [&]() -> QCoro::Task<> {
            try {
                co_await runTool("tamrik-no-such-tool", QStringList());
            } catch (const AppError&) {
                failed = true;
            }
            done = true;
        };
        auto task = body();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(failed);
    }
};

// The tests need an event loop for the coroutines but no window system, so they run without a
// display.
QTEST_GUILESS_MAIN(TestBase)
#include "test_base.moc"
