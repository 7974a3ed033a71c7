// The system proxy switch against the stand-in "reg" and "wininet.dll".
#include "core/reg_proxy_settings.h"
#include "core/system_proxy.h"
#include "fixture.h"

#include <QLibrary>

using namespace tamrik;
using namespace tamrik::testing;

namespace {
const QString bypass = "<local>;localhost;127.*;10.*;192.168.*;172.16.*;172.17.*;172.18.*;172.19.*;"
                       "172.20.*;172.21.*;172.22.*;172.23.*;172.24.*;172.25.*;172.26.*;172.27.*;"
                       "172.28.*;172.29.*;172.30.*;172.31.*";
}

class TestSystemProxy : public QObject {
    Q_OBJECT

private slots:
    void bypassListHoldsThePrivateRangesOnly() { QCOMPARE(RegProxySettings::bypassList(), bypass); }

    void regGetReadsWhatRegPrints_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("answer");
        QTest::newRow("dword shown in hex") << "REG_DWORD"
                                            << "1"
                                            << "REG_DWORD|0x1";
        QTest::newRow("empty text") << "REG_SZ"
                                    << ""
                                    << "REG_SZ|";
        QTest::newRow("bar inside the data") << "REG_SZ"
                                             << "a|b;<local>"
                                             << "REG_SZ|a|b;<local>";
        QTest::newRow("missing") << ""
                                 << ""
                                 << "<none>";
    }
    void regGetReadsWhatRegPrints() {
        QFETCH(QString, type);
        QFETCH(QString, data);
        QFETCH(QString, answer);
        FakeMachine m;
        if (!type.isEmpty()) {
            const QStringList add = regCall("add", "ProxyServer", type, data).mid(1);
            QCOMPARE(QProcess::execute(TAMRIK_FAKE_BIN "/reg", add), 0);
        }
        m.clearCalls();
        SystemProxy proxy;
        QCOMPARE(run(RegProxySettings::regGet("ProxyServer")).value_or("<none>"), answer);
        QCOMPARE(m.calls(), QList<QStringList>{regCall("query", "ProxyServer")});
    }

    void regGetAnswersNoneWhenRegFails() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        m.addFault("reg query ProxyEnable");
        SystemProxy proxy;
        QVERIFY(!run(RegProxySettings::regGet("ProxyEnable")));
    }

    // Switch on, switch on again, restore: the user's own values come back exactly,
    // an absent one is deleted and verified gone, and the file goes last.
    void switchOnAndRestoreRoundTrip() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x0");
        m.setValue("ProxyOverride", "REG_SZ", "*.corp|x;<local>");
        const auto userValues = m.values();
        SystemProxy proxy;
        run(proxy.setProxy(4242));

        const QByteArray saved = R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":null,)"
                                 R"("ProxyOverride":"REG_SZ|*.corp|x;<local>"})";
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")), saved);
        QCOMPARE(m.calls(), (QList<QStringList>{
                                regCall("query", "ProxyEnable"),
                                regCall("query", "ProxyServer"),
                                regCall("query", "ProxyOverride"),
                                regCall("add", "ProxyServer", "REG_SZ", "127.0.0.1:4242"),
                                regCall("add", "ProxyOverride", "REG_SZ", bypass),
                                regCall("add", "ProxyEnable", "REG_DWORD", "1"),
                            }));
        QCOMPARE(m.notices(), (QList<int>{39, 37}));
        QCOMPARE(m.values(), (QMap<QString, QString>{{"ProxyEnable", "REG_DWORD|0x1"},
                                                     {"ProxyServer", "REG_SZ|127.0.0.1:4242"},
                                                     {"ProxyOverride", "REG_SZ|" + bypass}}));

        // A second switch keeps the first saved values.
        m.clearCalls();
        run(proxy.setProxy(5555));
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")), saved);
        QCOMPARE(m.calls("reg", "query"), QList<QStringList>{});

        m.clearCalls();
        QVERIFY(run(proxy.restoreProxy()));
        QCOMPARE(m.calls(), (QList<QStringList>{
                                regCall("add", "ProxyEnable", "REG_DWORD", "0x0"),
                                regCall("delete", "ProxyServer"),
                                regCall("query", "ProxyServer"),
                                regCall("add", "ProxyOverride", "REG_SZ", "*.corp|x;<local>"),
                            }));
        QCOMPARE(m.values(), userValues);
        QCOMPARE(m.notices(), (QList<int>{39, 37}));
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));

        // Nothing saved: nothing done, no notice.
        m.clearCalls();
        QVERIFY(!run(proxy.restoreProxy()));
        QCOMPARE(m.calls(), QList<QStringList>{});
        QCOMPARE(m.notices(), QList<int>{});
    }

    void emptyTextValueComesBackEmpty() {
        FakeMachine m;
        m.setValue("ProxyServer", "REG_SZ", "");
        SystemProxy proxy;
        run(proxy.setProxy(4242));
        QVERIFY(readAll(m.supportFile("proxy-prev.json")).contains(R"("ProxyServer":"REG_SZ|")"));
        run(proxy.restoreProxy());
        QCOMPARE(m.values().value("ProxyServer"), QString("REG_SZ|"));
        QCOMPARE(m.values().contains("ProxyEnable"), false);
    }

    // The saved file is complete before the first value changes, and the first failing
    // write ends the switch with reg's own words.
    void failingWriteStopsTheSwitch() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x0");
        m.addFault("reg add ProxyOverride");
        SystemProxy proxy;
        QCOMPARE(failure(proxy.setProxy(4242)),
                 QString("Не получилось включить системный прокси: ERROR: Access is denied."));
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")),
                 QByteArray(
                     R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":null,"ProxyOverride":null})"));
        QCOMPARE(m.calls("reg", "add").size(), 2); // ProxyServer, then the failing one
        QCOMPARE(m.values().value("ProxyEnable"), QString("REG_DWORD|0x0"));
        QCOMPARE(m.notices(), QList<int>{});

        m.clearFaults();
        QVERIFY(run(proxy.restoreProxy()));
        QCOMPARE(m.values(), (QMap<QString, QString>{{"ProxyEnable", "REG_DWORD|0x0"}}));
    }

    // A restore that cannot put everything back still handles every value, announces
    // the change and keeps the file for the next try.
    void incompleteRestoreKeepsTheFile_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("add fails") << QByteArray("reg add ProxyEnable");
        QTest::newRow("value cannot be deleted") << QByteArray("reg delete ProxyServer");
    }
    void incompleteRestoreKeepsTheFile() {
        QFETCH(QByteArray, fault);
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x0");
        m.setValue("ProxyOverride", "REG_SZ", "<local>");
        SystemProxy proxy;
        run(proxy.setProxy(4242));
        const QByteArray saved = readAll(m.supportFile("proxy-prev.json"));
        m.addFault(fault);
        m.clearCalls();
        QVERIFY(run(proxy.restoreProxy()));
        // Once a value failed, the later deletions are not verified.
        QCOMPARE(m.calls("reg").size(), fault.contains("delete") ? 4 : 3);
        QCOMPARE(m.calls("reg").last(), regCall("add", "ProxyOverride", "REG_SZ", "<local>"));
        QCOMPARE(m.notices(), (QList<int>{39, 37}));
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")), saved);

        m.clearFaults();
        QVERIFY(run(proxy.restoreProxy()));
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        QCOMPARE(m.values(), (QMap<QString, QString>{{"ProxyEnable", "REG_DWORD|0x0"},
                                                     {"ProxyOverride", "REG_SZ|<local>"}}));
    }

    // Our own proxy found where the user's values should be (a leftover whose saved file
    // was lost) is never saved as the baseline: the restore switches the proxy off.
    void ownProxyIsNeverTheBaseline_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("override");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("our own leftover")
            << "127.0.0.1:3333" << bypass
            << QByteArray(
                   R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":null,"ProxyOverride":null})");
        QTest::newRow("user's local proxy with another list")
            << "127.0.0.1:3333"
            << "<local>"
            << QByteArray(R"({"ProxyEnable":"REG_DWORD|0x1","ProxyServer":"REG_SZ|127.0.0.1:3333",)"
                          R"("ProxyOverride":"REG_SZ|<local>"})");
        QTest::newRow("user's proxy elsewhere with our list")
            << "10.0.0.1:3128" << bypass
            << QByteArray(R"({"ProxyEnable":"REG_DWORD|0x1","ProxyServer":"REG_SZ|10.0.0.1:3128",)"
                          R"("ProxyOverride":"REG_SZ|)" +
                          bypass.toUtf8() + R"("})");
    }
    void ownProxyIsNeverTheBaseline() {
        QFETCH(QString, server);
        QFETCH(QString, override);
        QFETCH(QByteArray, saved);
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        m.setValue("ProxyServer", "REG_SZ", server);
        m.setValue("ProxyOverride", "REG_SZ", override);
        SystemProxy proxy;
        run(proxy.setProxy(4242));
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")), saved);
        run(proxy.restoreProxy());
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        QCOMPARE(m.values().value("ProxyEnable"),
                 QString(saved.contains("0x0") ? "REG_DWORD|0x0" : "REG_DWORD|0x1"));
    }

    // Without "wininet.dll" the switch and the restore work all the same, silently.
    // Run by its own test entry with the library off the path.
    void missingWininetIsIgnored() {
        if (QLibrary("wininet.dll").load())
            QSKIP("wininet.dll is on the library path here");
        FakeMachine m;
        SystemProxy proxy;
        run(proxy.setProxy(4242));
        QCOMPARE(m.values().value("ProxyEnable"), QString("REG_DWORD|0x1"));
        QVERIFY(run(proxy.restoreProxy()));
        QCOMPARE(m.values(), (QMap<QString, QString>{}));
        QVERIFY(!QFile::exists(m.winFile("wininet.log")));
    }

    // A damaged saved file stops the restore where it is found: what came before stays
    // restored, no notice goes out, the file stays.
    void damagedSavedFileStopsTheRestore_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enableRestored");
        QTest::newRow("not JSON") << QByteArray("{\"ProxyEnable\":") << false;
        QTest::newRow("not an object") << QByteArray("[\"REG_DWORD|0x0\"]") << false;
        QTest::newRow("entry a number")
            << QByteArray(R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":5})") << true;
        QTest::newRow("entry without a type")
            << QByteArray(R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":"x"})") << true;
    }
    void damagedSavedFileStopsTheRestore() {
        QFETCH(QByteArray, content);
        QFETCH(bool, enableRestored);
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        writeAll(m.supportFile("proxy-prev.json"), content);
        SystemProxy proxy;
        QVERIFY(failure(proxy.restoreProxy()) != "<no error>");
        QCOMPARE(m.values().value("ProxyEnable"),
                 QString(enableRestored ? "REG_DWORD|0x0" : "REG_DWORD|0x1"));
        QCOMPARE(m.notices(), QList<int>{});
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")), content);
    }
};

QTEST_GUILESS_MAIN(TestSystemProxy)
#include "test_system_proxy.moc"
