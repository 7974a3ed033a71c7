// What the secondary screens show, without a window: the code grouping, the devices
// screen's rows, labels and hint, the chat's bubbles and the part of the log that goes
// to support.
#include "base/error.h"
#include "pages/page_display.h"

#include <QTest>

using namespace tamrik;

namespace {
Info record(const char* json) {
    return Info(Json::parse(json));
}
QString lines(int from, int to, const QString& word) {
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QStringLiteral("line %1 %2").arg(i).arg(word);
    return out.join(u'\n');
}
} // namespace

class TestPageDisplay : public QObject {
    Q_OBJECT

private slots:
    void codesOfEightAreGrouped_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("eight") << "12345678"
                               << "1234 5678";
        QTest::newRow("letters") << "ab3dE6gh"
                                 << "ab3d E6gh";
        QTest::newRow("six") << "123456"
                             << "123456";
        QTest::newRow("nine") << "123456789"
                              << "123456789";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("eight with a space") << "1234 567"
                                            << "1234  567";
    }
    void codesOfEightAreGrouped() {
        QFETCH(QString, code);
        QFETCH(QString, shown);
        QCOMPARE(fmtCode(code), shown);
    }

    void devicesScreenFollowsTheRecord_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<bool>("cisco");
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<QString>("addLabel");
        QTest::addColumn<QString>("priceLine");
        QTest::addColumn<QString>("listNote");
        const QString plain = "Добавить устройство";
        QTest::newRow("nothing known: no cards, room for five")
            << "{}" << QStringList{} << false << true << plain << "" << "";
        QTest::newRow("only an exact true marks this device")
            << R"({"logins":[{"name":"Ноутбук","login":"a","current":true},
                             {"name":"Телефон","login":"b","current":"true"},
                             {"name":"Планшет","login":"c","current":1},
                             {"login":"d"}]})"
            << QStringList{"Ноутбук · это устройство", "Телефон", "Планшет", ""} << false << true
            << plain << "" << "";
        QTest::newRow("can_add false hides the button below the limit")
            << R"({"can_add":false,"max_devices":5,"logins":[{"name":"A"}]})" << QStringList{"A"}
            << false << false << plain << "" << "";
        QTest::newRow("the limit reached without can_add")
            << R"({"max_devices":1,"logins":[{"name":"A"}]})" << QStringList{"A"} << false << false
            << plain << "" << "";
        QTest::newRow("price 0 is no price")
            << R"({"extra_price":0})" << QStringList{} << false << true << plain << "" << "";
        QTest::newRow("price null is no price")
            << R"({"extra_price":null})" << QStringList{} << false << true << plain << "" << "";
        QTest::newRow("a price of 150")
            << R"({"extra_price":150})" << QStringList{} << false << true
            << "Добавить устройство (+150 ₽/мес)"
            << "+150 ₽ в месяц, срок общий." << "";
        QTest::newRow("cisco exactly true") << R"({"cisco":true,"logins":[{"name":"A"}]})"
                                            << QStringList{"A"} << true << true << plain << "" << "";
        QTest::newRow("cisco as text is not cisco")
            << R"({"cisco":"true"})" << QStringList{} << false << true << plain << "" << "";
        QTest::newRow("names from outside stay as they are")
            << R"({"logins":[{"name":"<b>мой</b>"},{"name":7}]})" << QStringList{"<b>мой</b>", "7"}
            << false << true << plain << "" << "";
        // A list that cannot be read is said to be so, not shown as empty, and room for
        // one more is not guessed from it; the rest of the screen still works.
        const QString unreadable = "Список устройств не удалось прочитать — откройте экран позже";
        QTest::newRow("logins not a list")
            << R"({"logins":{"name":"A"},"cisco":true,"extra_price":150})" << QStringList{}
            << true << false << "Добавить устройство (+150 ₽/мес)" << "+150 ₽ в месяц, срок общий."
            << unreadable;
        QTest::newRow("a login not an object")
            << R"({"logins":["A"]})" << QStringList{} << false << false << plain << "" << unreadable;
        QTest::newRow("logins unreadable, the service says there is room")
            << R"({"logins":"A","can_add":true})" << QStringList{} << false << true << plain << ""
            << unreadable;
        QTest::newRow("price as text is no price")
            << R"({"extra_price":"150"})" << QStringList{} << false << true << plain << "" << "";
        QTest::newRow("can_add as a number: the limit decides")
            << R"({"can_add":1,"max_devices":1,"logins":[{"name":"A"}]})" << QStringList{"A"}
            << false << false << plain << "" << "";
    }
    void devicesScreenFollowsTheRecord() {
        QFETCH(QString, json);
        QFETCH(QStringList, headings);
        const DevicesDisplay shown = devicesDisplay(record(json.toUtf8().constData()));
        QStringList got;
        for (const auto& r : shown.rows)
            got << r.heading;
        QCOMPARE(got, headings);
        QTEST(shown.cisco, "cisco");
        QTEST(shown.canAdd, "canAdd");
        QTEST(shown.addLabel, "addLabel");
        QTEST(shown.priceLine, "priceLine");
        QFETCH(QString, listNote);
        QCOMPARE(shown.listNote, listNote);
    }

    void rowsCarryLoginAndNameAsText() {
        const DevicesDisplay shown = devicesDisplay(
            record(R"({"logins":[{"name":"Ноутбук","login":42,"current":true},{"login":"x"}]})"));
        QCOMPARE(shown.rows.size(), size_t(2));
        QCOMPARE(shown.rows[0], (DeviceRow{"Ноутбук · это устройство", "42", "Ноутбук", true}));
        QCOMPARE(shown.rows[1], (DeviceRow{"", "x", ""}));
    }

    void onlyMessagesFromMeAreMine() {
        const auto got = bubbles({Json::parse(R"({"from":"me","text":"Привет"})"),
                                  Json::parse(R"({"from":"support","text":"Здравствуйте"})"),
                                  Json::parse(R"({"text":"без отправителя"})"),
                                  Json::parse(R"({"from":"Me","text":"не я"})"),
                                  Json::parse(R"({"from":true,"text":"и не я"})"),
                                  Json::parse(R"({"from":"me","text":"  <i>как есть</i>\n"})"),
                                  Json::parse(R"({"from":"me"})")});
        const std::vector<Bubble> want{
            {"Привет", true}, {"Здравствуйте", false}, {"без отправителя", false},
            {"не я", false},  {"и не я", false},       {"  <i>как есть</i>\n", true},
            {"", true}};
        QCOMPARE(got, want);
    }

    // A chat message's link: the first http or https address, without the sentence's
    // closing marks; anything else is no link.
    void linkInAMessage_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("link");
        QTest::newRow("ends a sentence") << "Инструкция: https://tamrik.example/help." << "https://tamrik.example/help";
        QTest::newRow("in brackets") << "(см. http://a.example/b?c=1&d=2)" << "http://a.example/b?c=1&d=2";
        QTest::newRow("in guillemets") << "ссылка «https://a.example/x»" << "https://a.example/x";
        QTest::newRow("the first of two") << "https://one.example и https://two.example" << "https://one.example";
        QTest::newRow("upper-case scheme") << "HTTPS://A.EXAMPLE/P" << "HTTPS://A.EXAMPLE/P";
        QTest::newRow("no address") << "Перезагрузите компьютер" << "";
        QTest::newRow("another scheme") << "file:///etc/passwd javascript:alert(1)" << "";
        QTest::newRow("a scheme without a host") << "https:// и всё" << "";
        QTest::newRow("ftp is not offered") << "ftp://files.example/a" << "";
    }
    void linkInAMessage() {
        QFETCH(QString, text);
        QFETCH(QString, link);
        QCOMPARE(linkIn(text), link);
    }

    void logExcerptPrefersTheTroubleLines_data() {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("sent");
        QTest::newRow("no trouble: the last 15 pieces, the final empty one included")
            << lines(1, 20, "ok") + "\n"
            << lines(7, 20, "ok") + "\n";
        QTest::newRow("fewer than 15 pieces go whole") << "a\n\nb"
                                                       << "a\n\nb";
        QTest::newRow("the last 15 trouble lines, however far apart") <<
            [] {
                QStringList l;
                for (int i = 1; i <= 20; ++i)
                    l << QStringLiteral("x %1 ERROR").arg(i) << ""
                      << "noise";
                return l.join('\n');
            }() <<
            [] {
                QStringList l;
                for (int i = 6; i <= 20; ++i)
                    l << QStringLiteral("x %1 ERROR").arg(i);
                return l.join('\n');
            }();
        QTest::newRow("each word counts, upper case only")
            << "a ERROR\nb error\nc [Error]\nd WARNING\ne warn\nf FATAL\ng Fatal"
            << "a ERROR\nd WARNING\nf FATAL";
        QTest::newRow("empty log") << ""
                                   << "";
        QTest::newRow("trouble lines keep the log's order") << "1 WARN\nok\n2 ERROR\nok\n3 FATAL"
                                                            << "1 WARN\n2 ERROR\n3 FATAL";
    }
    void logExcerptPrefersTheTroubleLines() {
        QFETCH(QString, log);
        QTEST(logExcerpt(log), "sent");
    }

    void longExcerptsKeepTheirLast950Characters() {
        QStringList l;
        for (int i = 0; i < 15; ++i)
            l << QStringLiteral("%1 ERROR ").arg(i, 2, 10, QChar('0')) +
                     QString(90, QChar('a' + i));
        const QString whole = l.join('\n');
        QVERIFY(whole.size() > 950);
        const QString got = logExcerpt("head ERROR\n" + whole);
        QCOMPARE(got, whole.right(950));
        QVERIFY(!got.startsWith("00 ERROR")); // the first kept line is cut in the middle

        // A cut through a character outside the basic plane drops its orphaned half.
        const QString smile = QString::fromUtf8("😀");
        const QString cut = logExcerpt("ERROR " + smile.repeated(500) + "!");
        QCOMPARE(cut, smile.repeated(474) + "!");
    }

    // What may leave the computer: the home folder as "~", each address down to its
    // scheme and host; everything else on the line stays as it is.
    void supportGetsNoPrivateDetail_data() {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("sent");
        QTest::newRow("home folder")
            << "ERROR open /home/alice/.config/Tamrik/config.json: denied"
            << "ERROR open ~/.config/Tamrik/config.json: denied";
        QTest::newRow("home folder alone, at the end") << "WARN cwd /home/alice"
                                                       << "WARN cwd ~";
        QTest::newRow("a longer name is someone else's")
            << "ERROR /home/alicex/file and /home/alice.old/x"
            << "ERROR /home/alicex/file and /home/alice.old/x";
        QTest::newRow("a visited address keeps its host")
            << "2026/12/20 [Info] accepted http://shop.example.com:8080/cart?item=42&user=7 "
               "[proxy-in -> proxy]"
            << "2026/12/20 [Info] accepted http://shop.example.com:8080 [proxy-in -> proxy]";
        QTest::newRow("no user or password")
            << "ERROR failed to dial https://bob:hunter2@mail.example.org/inbox"
            << "ERROR failed to dial https://mail.example.org";
        QTest::newRow("inside brackets")
            << "WARN request [https://news.example.net/a/b#c] failed"
            << "WARN request [https://news.example.net] failed";
        QTest::newRow("hosts and the rest of an error line stay whole")
            << "2026/12/20 06:10:09 [Error] app/proxyman/outbound: ERROR failed to dial "
               "tcp:example.org:443 > i/o timeout"
            << "2026/12/20 06:10:09 [Error] app/proxyman/outbound: ERROR failed to dial "
               "tcp:example.org:443 > i/o timeout";
    }
    void supportGetsNoPrivateDetail() {
        QFETCH(QString, log);
        QFETCH(QString, sent);
        QCOMPARE(forSupport(log, "/home/alice/"), sent);
        QCOMPARE(supportMessage(log, "/home/alice"), "🛠 Журнал подключения:\n" + sent);
    }
};

QTEST_GUILESS_MAIN(TestPageDisplay)
#include "test_page_display.moc"
