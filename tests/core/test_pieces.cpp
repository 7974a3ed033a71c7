// The core's pure pieces: the config rewrite, the log buffer and what is read from it.
#include "base/error.h"
#include "core/config_rewrite.h"
#include "core/engine_end.h"
#include "core/log_buffer.h"

#include <QTest>

using namespace tamrik;
using json = nlohmann::ordered_json;

// Pins down, as exact text, what the core's free functions make of a configuration or an engine
// log; no engine or network is involved. Configurations are parsed from text, changed in place and
// dumped again, so a test catches a moved key as well as a wrong value. Log text goes in as plain
// strings and comes out as an error line, a sentence for the screen, an end kind or a note. Apart
// from the log buffer test, which builds up one buffer step by step, the cases share no state and
// can run in any order.
class TestPieces : public QObject {
    Q_OBJECT

private slots:
    // Compares whole dumps, which works because ordered_json writes keys in insertion order.
    // Reordering keys in a template fails here even though the JSON would mean the same.
    void inboundTemplatesKeyForKey() {
        QCOMPARE(
            QString::fromStdString(httpInbound(43125).dump()),
            QStringLiteral(
                R"({"protocol":"http","tag":"proxy-in","listen":"127.0.0.1","port":43125,)"
                R"("sniffing":{"enabled":true,"routeOnly":true,"destOverride":["http","tls"]},)"
                R"("settings":{}})"));
        // Unlike the proxy template this one takes no port, so its text is constant, and its
        // sniffing list also has "quic".
        QCOMPARE(
            QString::fromStdString(tunInbound().dump()),
            QStringLiteral(
                R"({"protocol":"tun","tag":"tun","sniffing":{"enabled":true,"routeOnly":true,)"
                R"("destOverride":["http","tls","quic"]},"settings":{"name":"Tamrik","mtu":1500,)"
                R"("gateway":["172.19.0.1/30","fdfe:dcba:9876::1/126"],"dns":["1.1.1.1"],)"
                R"("autoSystemRoutingTable":["0.0.0.0/0","::/0"],"autoSystemWfpBlockLeak":["dns"]}})"));
    }

    void rewriteAppendsTheModesInbound_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("proxyMode");
        QTest::addColumn<QString>("written"); // with APP standing for the appended inbound
        // A missing key is created at the end of the object, after "outbounds", leaving the order
        // of the service's keys alone.
        QTest::newRow("absent: added as last key")
            << R"({"log":{"loglevel":"warning"},"outbounds":[]})" << true
            << R"({"log":{"loglevel":"warning"},"outbounds":[],"inbounds":[APP]})";
        // Null counts as an empty list here, not as a wrong type: the value is replaced and the
        // key stays first.
        QTest::newRow("null keeps its place") << R"({"inbounds":null,"outbounds":[]})" << false
                                              << R"({"inbounds":[APP],"outbounds":[]})";
        // Tags are not used to replace or merge entries. The service's own "proxy-in" on port 1
        // survives and the new inbound goes after it, so two entries become three.
        QTest::newRow("first key, service inbounds kept in order, same tags included")
            << R"({"inbounds":[{"tag":"a"},{"tag":"proxy-in","port":1}],"routing":{}})" << true
            << R"({"inbounds":[{"tag":"a"},{"tag":"proxy-in","port":1},APP],"routing":{}})";
        // Numbers and non-ASCII text of the service's part are written with the same value.
        QTest::newRow("values pass through")
            << R"({"n":12345678901234,"f":0.25,"neg":-7,"big":1e300,"t":"Привет \u00e9\ud83d\ude00","b":false})"
            << false
            << R"({"n":12345678901234,"f":0.25,"neg":-7,"big":1e+300,"t":"Привет é😀","b":false,"inbounds":[APP]})";
    }
    void rewriteAppendsTheModesInbound() {
        QFETCH(QString, config);
        QFETCH(bool, proxyMode);
        QFETCH(QString, written);
        json obj = json::parse(config.toStdString());
        rewriteConfig(obj, proxyMode, 50123);
        // The expected inbound comes from the same builders the templates test checks key for key,
        // so this case is only about where it is put.
        const std::string app = proxyMode ? httpInbound(50123).dump() : tunInbound().dump();
        QCOMPARE(QString::fromStdString(obj.dump()),
                 written.replace("APP", QString::fromStdString(app)));
        // The same text rewritten again gives the same service part.
        json again = json::parse(config.toStdString());
        // Starts from the original text, since obj already holds the appended inbound and would
        // not be the same input.
        rewriteConfig(again, proxyMode, 50123);
        QCOMPARE(again.dump(), obj.dump());
    }

    void rewriteRefusesWhatIsNotAConfig_data() {
        QTest::addColumn<QString>("config");
        QTest::newRow("inbounds an object") << R"({"inbounds":{"tag":"x"}})";
        QTest::newRow("inbounds a text") << R"({"inbounds":"[]"})";
        // An array is refused even when its element would pass as a configuration; the rewrite
        // does not look inside it.
        QTest::newRow("not an object") << R"([{"inbounds":[]}])";
    }
    void rewriteRefusesWhatIsNotAConfig() {
        QFETCH(QString, config);
        json obj = json::parse(config.toStdString());
        const json before = obj;
        // The type must be checked before anything is written: the caller's object has to be
        // unchanged after the throw, which the next line compares, key order included.
        QVERIFY_THROWS_EXCEPTION(TypeError, rewriteConfig(obj, true, 1));
        QCOMPARE(obj.dump(), before.dump());
    }

    // TUN mode on Linux: every outbound's sockets carry the mark, so the engine's own
    // connections go around its adapter; a mark of the service's own and whatever is not
    // an object stay as they are.
    void outboundsMarked_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("written");
        // Missing levels are created on the way down. The first outbound only gains "sockopt"
        // after its two settings, while the second gets both "streamSettings" and "sockopt".
        QTest::newRow("each outbound, its other settings kept")
            << R"({"outbounds":[{"protocol":"vless","streamSettings":{"network":"tcp","security":"tls"}},{"protocol":"freedom","tag":"direct"}]})"
            << R"({"outbounds":[{"protocol":"vless","streamSettings":{"network":"tcp","security":"tls","sockopt":{"mark":77}}},{"protocol":"freedom","tag":"direct","streamSettings":{"sockopt":{"mark":77}}}]})";
        QTest::newRow("sockopt of its own gains the mark")
            << R"({"outbounds":[{"streamSettings":{"sockopt":{"tcpFastOpen":true}}}]})"
            << R"({"outbounds":[{"streamSettings":{"sockopt":{"tcpFastOpen":true,"mark":77}}}]})";
        // An existing mark wins: 5 is not overwritten by the 77 the test passes.
        QTest::newRow("the service's own mark stays")
            << R"({"outbounds":[{"streamSettings":{"sockopt":{"mark":5}}}]})"
            << R"({"outbounds":[{"streamSettings":{"sockopt":{"mark":5}}}]})";
        // Covers a wrong type at each of the three levels: the outbound, its streamSettings, its
        // sockopt. Each is passed over without a throw, unlike a wrong "inbounds" in the rewrite.
        QTest::newRow("what is not an object stays")
            << R"({"outbounds":["x",{"streamSettings":"y"},{"streamSettings":{"sockopt":[]}}]})"
            << R"({"outbounds":["x",{"streamSettings":"y"},{"streamSettings":{"sockopt":[]}}]})";
        // No "outbounds" key is invented when there is none to mark.
        QTest::newRow("no outbounds") << R"({"inbounds":[]})" << R"({"inbounds":[]})";
    }
    void outboundsMarked() {
        QFETCH(QString, config);
        QFETCH(QString, written);
        json obj = json::parse(config.toStdString());
        markOutbounds(obj, 77);
        QCOMPARE(QString::fromStdString(obj.dump()), written);
    }

    void logKeepsTheNewestOutput() {
        LogBuffer log;
        log.append(QString(7999, 'a'));
        log.append(u"b");
        QCOMPARE(log.text().size(), 8000); // exactly 8000 stays whole
        QVERIFY(log.text().startsWith('a'));
        // 7999 + 1 + 2 = 8002 is over the limit, so the oldest 4002 characters go: 3997 of the a's
        // remain, then "bcd". Cutting to half leaves room for another 4000 characters before the
        // next cut.
        log.append(u"cd"); // 8002: cut to the newest 4000
        QCOMPARE(log.text(), QString(3997, 'a') + "bcd");
        // One piece larger than the whole limit.
        log.append(QString(5000, 'x') + QString(5000, 'y'));
        // 4000 kept + 10000 new = 14000, and the newest 4000 of those are all y.
        QCOMPARE(log.text(), QString(4000, 'y'));
        // Many small pieces never take it above the limit.
        for (int i = 0; i < 3000; ++i) {
            // The pieces come to 34890 characters, so the buffer has to be cut several times along
            // the way. The size is checked after each append, because a check after the loop would
            // miss a passing overshoot.
            log.append(QStringLiteral("строка %1\n").arg(i));
            QVERIFY(log.text().size() <= LogBuffer::limit);
        }
        QVERIFY(log.text().endsWith(u"строка 2999\n"));
        log.clear();
        QCOMPARE(log.text(), QString());
    }

    void lastErrorPicksTheReason_data() {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("answer");
        QTest::newRow("empty") << ""
                               << "";
        // A marked line wins over later plain ones, and its surrounding blanks are dropped.
        QTest::newRow("error line before a plain one")
            << "start\n  proxy: Failed to dial  \nplain after\n"
            << "proxy: Failed to dial";
        // Three lines carry a marker and the last of them is the answer, not the first; "ok" after
        // it has none.
        QTest::newRow("last of several markers")
            << "[Error] first\nx [Error] second\r\npanic: third\nok\n"
            << "panic: third";
        // The trim is applied to the whole log before the last line is taken. It removes the
        // blanks and newline at the very end, but the blanks before "last line" are inside the
        // text and stay.
        QTest::newRow("no marker: whole log trimmed, line keeps its leading blanks")
            << "one\n   last line   \n"
            << "   last line";
        // None of the three near-misses counts as a marker, so the answer falls back to the last
        // line.
        QTest::newRow("markers are case-sensitive") << "[error] lower\nfailed too\nPanic\ntail"
                                                    << "tail";
        QTest::newRow("one line") << "  only  "
                                  << "only";
    }
    void lastErrorPicksTheReason() {
        QFETCH(QString, log);
        QFETCH(QString, answer);
        QCOMPARE(lastErrorOf(log), answer);
    }

    // What a screen shows for the engine's last error line: the user's words, never the
    // engine's.
    void engineReasonInTheUsersWords_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("reason");
        const QString more = " (подробности — в журнале подключения)";
        // A blank line gives an empty reason, without even the pointer to the log.
        QTest::newRow("nothing said") << "  " << "";
        QTest::newRow("Go panic") << "panic: runtime error: index out of range [3] with length 3"
                                  << "ядро аварийно завершилось" + more;
        QTest::newRow("configuration refused")
            << "Failed to start: main: failed to load config files: [/x/config.json] > infra/conf: "
               "unknown protocol"
            << "ядро не приняло настройки подключения" + more;
        QTest::newRow("port taken")
            << "[Error] app/proxyman/inbound: failed to listen TCP on 1080 > listen tcp "
               "127.0.0.1:1080: bind: address already in use"
            << "порт занят другой программой" + more;
        // This line also begins with "Failed to start", yet the missing permission further on
        // decides the reason.
        QTest::newRow("no rights") << "Failed to start: open /dev/net/tun: operation not permitted"
                                   << "ядру не хватает прав" + more;
        // With no known cause the pointer to the log stands alone, without the brackets it has as
        // a suffix.
        QTest::newRow("anything else") << "[Warning] something odd happened"
                                       << "подробности — в журнале подключения";
    }
    void engineReasonInTheUsersWords() {
        QFETCH(QString, line);
        QFETCH(QString, reason);
        QCOMPARE(engineReason(line), reason);
    }

    // How an engine that ended while starting ended, from its output.
    void engineEndKindReadsTheOutput_data() {
        using Kind = EngineEndedError::Kind;
        QTest::addColumn<QString>("log");
        // The kind travels as a plain int, hence the casts in the rows and on the result.
        QTest::addColumn<int>("kind");
        // This row and the next both begin "Failed to start: main:". What follows tells them
        // apart: "failed to load config files" is a refusal, "failed to start" a start that did
        // not work.
        QTest::newRow("configuration refused")
            << "Xray 26.3.27 (Xray, Penetrates Everything.)\nFailed to start: main: failed to "
               "load config files: [c.json] > infra/conf: unknown config id: nope\n"
            << int(Kind::refusedConfig);
        QTest::newRow("start that could not be made")
            << "Failed to start: main: failed to start: app/proxyman/inbound: failed to listen "
               "TCP on 1080 > address already in use\n"
            << int(Kind::failedToStart);
        QTest::newRow("Go panic") << "started\npanic: runtime error: index out of range\n\n"
                                     "goroutine 1 [running]:\nmain.main()\n"
                                  << int(Kind::crashed);
        QTest::newRow("Go runtime's fatal error")
            << "fatal error: bcryptprimitives.dll not found\n" << int(Kind::crashed);
        // Output of blanks and newlines alone counts as no output.
        QTest::newRow("nothing said") << " \n" << int(Kind::silent);
        // An "[Error]" line is enough for lastErrorOf to pick it, but does not by itself make a
        // crash or a failed start.
        QTest::newRow("something else") << "[Error] gone\n" << int(Kind::other);
    }
    void engineEndKindReadsTheOutput() {
        QFETCH(QString, log);
        QFETCH(int, kind);
        QCOMPARE(int(engineEndKind(log)), kind);
    }

    void notePrefersTheCertificateHint() {
        const QString cert =
            "Не получается связаться с сервером: на этом компьютере соединения проверяет "
            "антивирус или корпоративная защита и подменяет их. Нужно исключение для папки "
            "Тамрика в антивирусе — на рабочем компьютере его добавляет администратор сети.";
        const QString proxy =
            "Режим без прав администратора: защищены браузеры и программы, которые берут "
            "системный прокси. Для защиты всего компьютера запустите Тамрик от имени "
            "администратора.";
        const QString replaced = "x tls: received real certificate for example.org\n";
        // With the certificate line in the log the flag makes no difference; it decides only when
        // that line is absent, as the last two checks show.
        QCOMPARE(noteOf(replaced, true), cert);
        QCOMPARE(noteOf(replaced, false), cert);
        QCOMPARE(noteOf("plain", true), proxy);
        QCOMPARE(noteOf("plain", false), QString());
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestPieces)
#include "test_pieces.moc"
