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

    // One query of the key reads the three values as reg prints them, whatever else the
    // key holds.
    void readsTheThreeValuesWithOneQuery_data() {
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
        QTest::newRow("letters no console code page has")
            << "REG_SZ" << "*.пример.рф;<local>" << "REG_SZ|*.пример.рф;<local>";
        QTest::newRow("expanded text over several lines")
            << "REG_EXPAND_SZ" << "%USERPROFILE%\\прокси\\a-rather-long-name.pac"
            << "REG_EXPAND_SZ|%USERPROFILE%\\прокси\\a-rather-long-name.pac";
        QTest::newRow("texts") << "REG_MULTI_SZ" << "a\\0б" << "REG_MULTI_SZ|a\\0б";
        QTest::newRow("bytes") << "REG_BINARY" << "0A1BFF" << "REG_BINARY|0A1BFF";
        QTest::newRow("quad") << "REG_QWORD" << "0x1ffffffff" << "REG_QWORD|0x1ffffffff";
    }
    void readsTheThreeValuesWithOneQuery() {
        QFETCH(QString, type);
        QFETCH(QString, data);
        QFETCH(QString, answer);
        FakeMachine m;
        m.setValue("ProxyServerBackup", "REG_SZ", "10.0.0.1:3128");
        m.setValue("ProxyOverride", "REG_SZ", "<local>");
        QCOMPARE(QProcess::execute(TAMRIK_FAKE_BIN "/reg",
                                   {"add", proxyKey + "\\Zones", "/v", "ProxyServer", "/t",
                                    "REG_SZ", "/d", "sub", "/f"}),
                 0);
        if (!type.isEmpty()) {
            const QStringList add = regCall("add", "ProxyServer", type, data).mid(1);
            QCOMPARE(QProcess::execute(TAMRIK_FAKE_BIN "/reg", add), 0);
        }
        m.clearCalls();
        RegProxySettings settings;
        const ProxySettings::Values values = run(settings.read());
        QCOMPARE(values,
                 (ProxySettings::Values{std::nullopt,
                                        answer == "<none>" ? std::nullopt : std::optional(answer),
                                        QString("REG_SZ|<local>")}));
        QCOMPARE(m.calls(), QList<QStringList>{regExportKey()});
        QCOMPARE(QDir(m.support.path()).entryList(QDir::Files), QStringList{});
    }

    void readAnswersNoneWhenRegFails() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        m.addFault("reg export *");
        RegProxySettings settings;
        QCOMPARE(run(settings.read()),
                 (ProxySettings::Values{std::nullopt, std::nullopt, std::nullopt}));
    }

    // Switch on, switch on again, restore: the user's own values come back exactly,
    // an absent one is deleted and verified gone, and the file goes last. Each of them
    // reads the key once and writes it once (then reads it back), in the given order.
    void switchOnAndRestoreRoundTrip() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x0");
        m.setValue("ProxyOverride", "REG_SZ", "*.пример.рф;*.corp|x;\"q\"\\<local>");
        const auto userValues = m.values();
        SystemProxy proxy;
        run(proxy.setProxy(4242));

        const QByteArray saved = R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":null,)"
                                 "\"ProxyOverride\":\"REG_SZ|*.пример.рф;*.corp|x;\\\"q\\\"\\\\<local>\"}";
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")), saved);
        QCOMPARE(m.calls(), (QList<QStringList>{regExportKey(), m.regImport(), regExportKey()}));
        QCOMPARE(m.imported(), (QStringList{R"("ProxyServer"="127.0.0.1:4242")",
                                            R"("ProxyOverride"=")" + bypass + R"(")",
                                            R"("ProxyEnable"=dword:00000001)"}));
        QVERIFY(!QFile::exists(m.supportFile("proxy-values.reg")));
        QCOMPARE(m.notices(), (QList<int>{39, 37}));
        QCOMPARE(m.values(), (QMap<QString, QString>{{"ProxyEnable", "REG_DWORD|0x1"},
                                                     {"ProxyServer", "REG_SZ|127.0.0.1:4242"},
                                                     {"ProxyOverride", "REG_SZ|" + bypass}}));

        // A second switch keeps the first saved values.
        m.clearCalls();
        run(proxy.setProxy(5555));
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")), saved);
        QCOMPARE(m.calls(), (QList<QStringList>{m.regImport(), regExportKey()}));

        m.clearCalls();
        QVERIFY(run(proxy.restoreProxy()));
        QCOMPARE(m.calls(), (QList<QStringList>{m.regImport(), regExportKey()}));
        QCOMPARE(m.imported(),
                 (QStringList{R"("ProxyEnable"=dword:00000000)", R"("ProxyServer"=-)",
                              "\"ProxyOverride\"=\"*.пример.рф;*.corp|x;\\\"q\\\"\\\\<local>\""}));
        QCOMPARE(m.values(), userValues);
        QCOMPARE(m.notices(), (QList<int>{39, 37}));
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));

        // Nothing saved: nothing done, no notice.
        m.clearCalls();
        QVERIFY(!run(proxy.restoreProxy()));
        QCOMPARE(m.calls(), QList<QStringList>{});
        QCOMPARE(m.notices(), QList<int>{});
    }

    // A saved type that a registry file cannot carry as plain text is put back one value
    // at a time with reg's own words for it.
    void otherTypesComeBackOneByOne() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x0");
        m.setValue("ProxyOverride", "REG_EXPAND_SZ", "%USERDOMAIN%;<local>");
        const auto userValues = m.values();
        SystemProxy proxy;
        run(proxy.setProxy(4242));
        m.clearCalls();
        QVERIFY(run(proxy.restoreProxy()));
        QCOMPARE(m.calls(),
                 (QList<QStringList>{
                     regCall("add", "ProxyEnable", "REG_DWORD", "0x0"),
                     regCall("delete", "ProxyServer"),
                     regCall("add", "ProxyOverride", "REG_EXPAND_SZ", "%USERDOMAIN%;<local>"),
                     regExportKey(),
                 }));
        QCOMPARE(m.values(), userValues);
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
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

    // The saved file is complete before the first value changes, and a failing write
    // ends the switch with reg's own words, the values before it written.
    void failingWriteStopsTheSwitch() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x0");
        m.addFault("reg import ProxyOverride");
        SystemProxy proxy;
        QCOMPARE(failure(proxy.setProxy(4242)),
                 QString("Не получилось включить системный прокси: ERROR: Error accessing the "
                         "registry."));
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")),
                 QByteArray(
                     R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":null,"ProxyOverride":null})"));
        QCOMPARE(m.values().value("ProxyServer"), QString("REG_SZ|127.0.0.1:4242"));
        QCOMPARE(m.values().value("ProxyEnable"), QString("REG_DWORD|0x0"));
        QCOMPARE(m.notices(), QList<int>{});

        m.clearFaults();
        QVERIFY(run(proxy.restoreProxy()));
        QCOMPARE(m.values(), (QMap<QString, QString>{{"ProxyEnable", "REG_DWORD|0x0"}}));
    }

    // A write that reg reports done but that did not take (reg passes over a line it
    // cannot read) is caught by reading the key back: the switch fails, the restore
    // keeps its file.
    void writesAreVerifiedByReadingBack() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x0");
        m.addFault("reg ignore ProxyEnable");
        SystemProxy proxy;
        QCOMPARE(failure(proxy.setProxy(4242)),
                 QString("Не получилось включить системный прокси: ProxyEnable не записалось"));
        QCOMPARE(m.notices(), QList<int>{});
        m.clearFaults();
        m.addFault("reg ignore ProxyServer");
        QVERIFY(run(proxy.restoreProxy()));
        QVERIFY(QFile::exists(m.supportFile("proxy-prev.json")));
        m.clearFaults();
        QVERIFY(run(proxy.restoreProxy()));
        QCOMPARE(m.values(), (QMap<QString, QString>{{"ProxyEnable", "REG_DWORD|0x0"}}));
    }

    // A restore that cannot put everything back still handles every value, announces
    // the change and keeps the file for the next try.
    void incompleteRestoreKeepsTheFile_data() {
        QTest::addColumn<QString>("overrideType");
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("import refused") << "REG_SZ" << QByteArray("reg import ProxyEnable");
        QTest::newRow("value cannot be deleted")
            << "REG_EXPAND_SZ" << QByteArray("reg delete ProxyServer");
    }
    void incompleteRestoreKeepsTheFile() {
        QFETCH(QString, overrideType);
        QFETCH(QByteArray, fault);
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x0");
        m.setValue("ProxyOverride", overrideType, "<local>");
        const auto userValues = m.values();
        SystemProxy proxy;
        run(proxy.setProxy(4242));
        const QByteArray saved = readAll(m.supportFile("proxy-prev.json"));
        m.addFault(fault);
        m.clearCalls();
        QVERIFY(run(proxy.restoreProxy()));
        QCOMPARE(m.notices(), (QList<int>{39, 37}));
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")), saved);

        m.clearFaults();
        QVERIFY(run(proxy.restoreProxy()));
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        QCOMPARE(m.values(), userValues);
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

    // A saved file that cannot be read (power loss, cut short, not what the switch
    // writes) never traps the user: it is set aside, our own proxy found in the values
    // is switched off as the switch's baseline rule does, anybody else's is left alone,
    // and the restore says so once.
    void damagedSavedFileIsSetAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ours");
        const QList<QPair<const char*, QByteArray>> damage = {
            {"empty", ""},
            {"cut short", "{\"ProxyEnable\":"},
            {"not an object", "[\"REG_DWORD|0x0\"]"},
            {"entry a number", R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":5})"},
            {"entry without a type", R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":"x"})"},
        };
        for (const auto& [name, content] : damage) {
            QTest::addRow("%s, our proxy on", name) << content << true;
            QTest::addRow("%s, another proxy", name) << content << false;
        }
    }
    void damagedSavedFileIsSetAside() {
        QFETCH(QByteArray, content);
        QFETCH(bool, ours);
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        m.setValue("ProxyServer", "REG_SZ", ours ? "127.0.0.1:3333" : "10.0.0.1:3128");
        m.setValue("ProxyOverride", "REG_SZ", ours ? bypass : "<local>");
        const auto before = m.values();
        writeAll(m.supportFile("proxy-prev.json"), content);
        SystemProxy proxy;
        const QString aside = m.supportFile("proxy-prev.damaged.json");
        QCOMPARE(failure(proxy.restoreProxy()),
                 ours ? "Сохранённые настройки прокси не читаются, поэтому прокси Тамрика "
                        "просто выключен. Повреждённый файл отложен: " +
                            aside
                      : "Сохранённые настройки прокси не читаются; сейчас в системе не прокси "
                        "Тамрика, и настройки оставлены как есть. Повреждённый файл отложен: " +
                            aside);
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        QCOMPARE(readAll(aside), content);
        if (ours) {
            QCOMPARE(m.values(), (QMap<QString, QString>{{"ProxyEnable", "REG_DWORD|0x0"}}));
            QCOMPARE(m.notices(), (QList<int>{39, 37}));
        } else {
            QCOMPARE(m.values(), before);
            QCOMPARE(m.calls(), QList<QStringList>{regExportKey()});
            QCOMPARE(m.notices(), QList<int>{});
        }
        // Said once: the next restore finds nothing to do.
        m.clearCalls();
        QVERIFY(!run(proxy.restoreProxy()));
        QCOMPARE(m.calls(), QList<QStringList>{});
    }

    // When our own proxy cannot be switched off at once, what to put back stays saved,
    // so the next restore finishes the job without saying it again.
    void damagedFileWithAFailingRestoreIsFinishedLater() {
        FakeMachine m;
        m.setValue("ProxyEnable", "REG_DWORD", "0x1");
        m.setValue("ProxyServer", "REG_SZ", "127.0.0.1:3333");
        m.setValue("ProxyOverride", "REG_SZ", bypass);
        writeAll(m.supportFile("proxy-prev.json"), "");
        m.addFault("reg import *");
        SystemProxy proxy;
        QVERIFY(
            failure(proxy.restoreProxy()).startsWith("Сохранённые настройки прокси не читаются"));
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")),
                 QByteArray(
                     R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":null,"ProxyOverride":null})"));
        m.clearFaults();
        QVERIFY(run(proxy.restoreProxy()));
        QCOMPARE(m.values(), (QMap<QString, QString>{{"ProxyEnable", "REG_DWORD|0x0"}}));
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
    }
};

QTEST_GUILESS_MAIN(TestSystemProxy)
#include "test_system_proxy.moc"
