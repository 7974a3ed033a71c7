// What the home screen shows, from the controller's state: the button, the access card,
// the notices, the menu, the banners and the byte counts.
#include "base/error.h"
#include "ui/toasts.h"
#include "home/home_display.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace tamrik;

namespace {
// Checks the functions that turn the tunnel's state, the service's record and the traffic counters
// into the texts, colours and rows of the home screen, and then the queue of toasts. Most cases
// are tables: a _data slot fills the rows and the slot of the same name runs once for each.
// Records are written as JSON and parsed into Info, so a case can leave a field out or give it the
// wrong type. The case on the order of toasts is the one that waits on real time.
Info record(const char* json) {
    return Info(Json::parse(json));
}
// fromRgba keeps the alpha byte, while building a QColor straight from a QRgb would ignore it.
QColor argb(QRgb c) {
    return QColor::fromRgba(c);
}
} // namespace

// Lets the enum travel through a test column and QFETCH. The macro has to stand outside any
// namespace, hence the full name.
Q_DECLARE_METATYPE(tamrik::TunnelState)

class TestHomeDisplay : public QObject {
    Q_OBJECT

private slots:
    // Every state of the tunnel, and the look of the button in it.
    void buttonStates_data() {
        QTest::addColumn<TunnelState>("state");
        QTest::addColumn<quint16>("unrouted"); // the engine's port when nothing goes through it
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("action");
        // Grey is off, amber is anything in between, green is up and red is up without a link.
        const QColor amber = argb(0xFFD08A1E), red = argb(0xFFC0392B), green = argb(0xFF23854F),
                     grey = argb(0xFF6B7684);
        QTest::newRow("off") << TunnelState::Off << quint16(0) << "Выключено" << grey << "Включить защиту";
        QTest::newRow("connecting")
            << TunnelState::Fetching << quint16(0) << "Подключаемся…" << amber << "Подождите";
        QTest::newRow("connect starts the engine")
            << TunnelState::Launching << quint16(0) << "Подключаемся…" << amber << "Подождите";
        QTest::newRow("connect checks the link")
            << TunnelState::Checking << quint16(0) << "Подключаемся…" << amber << "Подождите";
        // Stopping shares the look of connecting, text included: the in-between states are not
        // told apart on the button.
        QTest::newRow("disconnecting")
            << TunnelState::Stopping << quint16(0) << "Подключаемся…" << amber << "Подождите";
        QTest::newRow("engine starting")
            << TunnelState::Starting << quint16(0) << "Подключаемся…" << amber << "Подождите";
        // The look is already green before the link check has finished; a passed check changes
        // nothing, a failed one turns it red.
        QTest::newRow("up, unchecked")
            << TunnelState::Up << quint16(0) << "Интернет защищён" << green << "Выключить защиту";
        QTest::newRow("up, checked")
            << TunnelState::On << quint16(0) << "Интернет защищён" << green << "Выключить защиту";
        QTest::newRow("up, no link")
            << TunnelState::NoLink << quint16(0) << "Нет связи с сервером" << red << "Выключить защиту";
        // No proxy setting the app can switch: the engine runs, nothing is protected.
        QTest::newRow("up, nothing routed")
            << TunnelState::Up << quint16(41234) << "Ядро работает: 127.0.0.1:41234" << green
            << "Выключить защиту";
        QTest::newRow("checked, nothing routed")
            << TunnelState::On << quint16(41234) << "Ядро работает: 127.0.0.1:41234" << green
            << "Выключить защиту";
        QTest::newRow("no link, nothing routed")
            << TunnelState::NoLink << quint16(41234) << "Нет связи с сервером" << red
            << "Выключить защиту";
        // The port changes the text in Up and On alone. Without a link or when off, a port that is
        // still set must not show.
        QTest::newRow("off, a port from before")
            << TunnelState::Off << quint16(41234) << "Выключено" << grey << "Включить защиту";
    }
    void buttonStates() {
        QFETCH(TunnelState, state);
        QFETCH(quint16, unrouted);
        const ButtonLook look = buttonLook(state, unrouted);
        // QTEST looks the column up by this string at run time, so the names here must match those
        // in the _data slot.
        QTEST(look.text, "text");
        QTEST(look.color, "color");
        QTEST(look.action, "action");
    }

    void linesUnderTheButton() {
        // A true second argument silences the line even when there is an error, and an empty error
        // gives no line rather than a bare prefix.
        QCOMPARE(failureLine("boom", false), QString("Не подключилось: boom"));
        QCOMPARE(failureLine("boom", true), QString());
        QCOMPARE(failureLine("", false), QString());
        // The first count is shown as down, the second as up. 512 bytes is half a kilobyte and
        // rounds up to 1 КБ; 1073741824 is 1024 cubed, so 1.00 ГБ.
        const Traffic counters = std::array<qint64, 2>{512, 1073741824};
        QCOMPARE(trafficLine(true, counters), QString("↓ 1 КБ   ↑ 1.00 ГБ"));
        QCOMPARE(trafficLine(true, std::nullopt), QString());
        QCOMPARE(trafficLine(false, counters), QString());
        QCOMPARE(coreNoteLine(false, "Режим прокси"), QString());
        QCOMPARE(coreNoteLine(true, "Режим прокси"), QString("Режим прокси"));
    }

    void titleAndDeviceLine() {
        // No record and a null brand both fall back to the app's own name, so the title is not
        // left empty.
        QCOMPARE(homeTitle(std::nullopt), QString("Тамрик"));
        QCOMPARE(homeTitle(record(R"({"brand":null})")), QString("Тамрик"));
        QCOMPARE(homeTitle(record(R"({"brand":"Щит"})")), QString("Щит"));
        QCOMPARE(deviceLine(record(R"({"device":""})")), QString());
        QCOMPARE(deviceLine(record(R"({"device":"Ноутбук"})")), QString("Устройство: Ноутбук"));
    }

    void accessCard_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("payment"); // "none", "note", "filled", "outlined"
        const QColor red = argb(0xFFC0392B), dark = argb(0xFF1B2430), amber = argb(0xFFD08A1E);
        // Four days is the calm side of the limit: dark text and an outlined button. From three
        // days down the line turns amber and the button is filled.
        QTest::newRow("four days") << R"({"days_left":4,"until_text":"5 мая"})"
                                   << "Доступ до 5 мая (4 дн.)" << dark << "outlined";
        QTest::newRow("three days, trial")
            << R"({"trial":true,"days_left":3,"until_text":"5 мая"})"
            << "Пробный период до 5 мая (3 дн.)" << amber << "filled";
        // Zero days reads as the last day, not as "0 дн.".
        QTest::newRow("no days left") << R"({"days_left":0,"until_text":"сегодня"})"
                                      << "Доступ до сегодня (последний день)" << amber << "filled";
        // A missing count is 0 for the line but 99 for the button.
        QTest::newRow("days missing") << R"({"until_text":"5 мая"})"
                                      << "Доступ до 5 мая (последний день)" << amber << "outlined";
        // A block outranks the count: 30 days left would otherwise give a dark line and an
        // outlined button.
        QTest::newRow("blocked") << R"({"blocked":true,"days_left":30})"
                                 << "Доступ закончился — продлите его" << red << "filled";
        // The string "true" is not the JSON value true, so this record is not blocked and its 30
        // days decide the look.
        QTest::newRow("blocked as text") << R"({"blocked":"true","days_left":30,"until_text":"х"})"
                                         << "Доступ до х (30 дн.)" << dark << "outlined";
        // A manual block wins over an ordinary one and offers no payment, since the user is sent
        // to support instead.
        QTest::newRow("suspended")
            << R"({"manual_block":true,"blocked":true})"
            << "Доступ приостановлен — напишите в поддержку" << red << "none";
        // Free access ignores the count; one day left would otherwise turn the line amber and fill
        // the button.
        QTest::newRow("free") << R"({"free":true,"days_left":1})"
                              << "Доступ без срока" << dark << "none";
        // Someone who is not the owner sees the same term and colour, but no way to pay.
        QTest::newRow("not the owner") << R"({"owner":false,"days_left":1,"until_text":"х"})"
                                       << "Доступ до х (1 дн.)" << amber << "none";
        QTest::newRow("owner null counts as owner")
            << R"({"owner":null,"days_left":9,"until_text":"х"})"
            << "Доступ до х (9 дн.)" << dark << "outlined";
        // A marked payment puts a note in place of the button, even while access is blocked.
        QTest::newRow("payment marked") << R"({"paid_req":true,"blocked":true})"
                                        << "Доступ закончился — продлите его" << red << "note";
        // A term that cannot be read shows neither a date nor a count, and no alarm.
        const QColor grey = argb(0xFF6B7684);
        // The text "3" is not converted. As a number it would give amber and a filled button;
        // unread, it counts for the button like a missing one, 99, hence outlined.
        QTest::newRow("days as text")
            << R"({"days_left":"3","until_text":"5 мая"})"
            << "Доступ: срок не удалось прочитать" << grey << "outlined";
        QTest::newRow("days as a fraction, trial")
            << R"({"trial":true,"days_left":2.5,"until_text":"5 мая"})"
            << "Пробный период: срок не удалось прочитать" << grey << "outlined";
        // The date and the count are judged apart for the button: the number in until_text spoils
        // the line, but the readable 2 days still fill the button.
        QTest::newRow("end date as a number")
            << R"({"days_left":2,"until_text":5})"
            << "Доступ: срок не удалось прочитать" << grey << "filled";
        // The block is checked before the term, so an unreadable count does not hide it.
        QTest::newRow("blocked with days as text")
            << R"({"blocked":true,"days_left":"3"})"
            << "Доступ закончился — продлите его" << red << "filled";
    }
    void accessCard() {
        QFETCH(QString, json);
        // The namespace is spelled out because this slot has the same name and would hide the
        // function inside the class.
        const AccessCard card = tamrik::accessCard(Info(Json::parse(json.toStdString())), "");
        QVERIFY(!card.loading);
        QTEST(card.status, "status");
        QTEST(card.statusColor, "color");
        QString payment = "none";
        if (card.payment == HomeState::PaymentNote)
            payment = "note";
        else if (card.payment == HomeState::PayButton)
            payment = card.payPrimary ? "filled" : "outlined";
        QTEST(payment, "payment");
    }

    void accessCardBeforeTheRecordAndConnections() {
        const AccessCard loading = tamrik::accessCard(std::nullopt, "");
        QVERIFY(loading.loading);
        QCOMPARE(loading.status, QString("Загружаем данные…"));
        QCOMPARE(loading.statusColor, argb(0xFF6B7684));
        QCOMPARE(loading.payment, HomeState::NoPayment);
        // While there is no record, a non-empty second argument takes the place of the loading
        // text.
        QCOMPARE(tamrik::accessCard(std::nullopt, "Нет связи с сервером").status,
                 QString("Нет связи с сервером"));
        QCOMPARE(tamrik::accessCard(record(R"({"devices":[{"name":"a"}]})"), "").connections,
                 QString());
        // Entries are counted, not names: the one without a name and the one with a number for a
        // name both count, giving 3. A single entry, as above, shows no line.
        QCOMPARE(tamrik::accessCard(record(R"({"devices":[{"name":"a"},{}, {"name":3}]})"), "")
                     .connections,
                 QString("Подключений: 3"));
    }

    void menuRows() {
        using Rows = std::vector<MenuRow>;
        const MenuRow support{"Поддержка", HomeState::Support}, simplex{"Мессенджер SimpleX", HomeState::Simplex},
            invite{"Пригласить друга", HomeState::Invite}, log{"Журнал подключения", HomeState::Log},
            del{"Удалить аккаунт", HomeState::DeleteAccount}, out{"Выйти", HomeState::Logout},
            devices{"Устройства", HomeState::Devices};
        // Without a record there is no devices row, but the rest of the menu is there, so the user
        // can still reach support or sign out.
        QCOMPARE(tamrik::menuRows(std::nullopt), (Rows{support, simplex, invite, log, del, out}));
        QCOMPARE(tamrik::menuRows(record(R"({"chat_unread":0})")),
                 (Rows{devices, support, simplex, invite, log, del, out}));
        // A user who is not the owner loses the row that deletes the account and keeps the one
        // that signs out.
        QCOMPARE(
            tamrik::menuRows(record(R"({"owner":false,"chat_unread":2})")),
            (Rows{devices, {"Поддержка • новый ответ", HomeState::Support}, simplex, invite, log, out}));
        // A count that cannot be read neither shows nor hides a new answer.
        const MenuRow unknown{"Поддержка • не удалось узнать о новых ответах", HomeState::Support};
        for (const char* json : {R"({"chat_unread":2.5})", R"({"chat_unread":"1"})"})
            QCOMPARE(tamrik::menuRows(record(json)),
                     (Rows{devices, unknown, simplex, invite, log, del, out}));
    }

    void updateBanner_data() {
        // The part after the last dot is the build and is compared with the running one, 47 here:
        // "2.0.48" gives 48 and is offered, "2.0.47" gives 47 and is not.
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("offered");
        QTest::newRow("same build") << "2.0.47" << false;
        QTest::newRow("newer build") << "2.0.48" << true;
        QTest::newRow("bare number") << "52" << true;
        // The larger leading number does not count: the build here is 0, which is not above 47.
        QTest::newRow("zero") << "3.0" << false;
        QTest::newRow("not a number") << "1.4.x" << false;
    }
    void updateBanner() {
        QFETCH(QString, version);
        const Info info(Json{{"app_ver", version.toStdString()}});
        QTEST(updateOffered(info, 47), "offered");
        QVERIFY(!updateOffered(std::nullopt, 47));
    }

    void notices() {
        const Info five = record(R"({"notices":[{"ts":1,"text":"один"},{"ts":2,"text":"два"},
            {"ts":3,"text":"три"},{"ts":4,"text":"четыре"},{"ts":5,"text":"пять"}]})");
        // The service lists oldest first. The last three are kept and turned round, so 5, 4, 3
        // show and 1 and 2 do not.
        QCOMPARE(shownNotices(unseenNotices(five, 0)), (QStringList{"пять", "четыре", "три"}));
        // Dismissing covers the two beyond the three shown as well.
        QCOMPARE(noticeMark(five), 5);
        QVERIFY(unseenNotices(five, 5).empty());
        // A notice is unseen when its mark is strictly above the stored one: with 3 stored, 4 and
        // 5 remain.
        QCOMPARE(shownNotices(unseenNotices(five, 3)), (QStringList{"пять", "четыре"}));

        // A missing mark counts as 0, a missing text as "", the service's order stands.
        const Info odd =
            record(R"({"notices":[{"ts":9,"text":7},{"text":"без метки"},{"ts":7.9}]})");
        // The notice without a mark counts as 0, which is not above 0, so it drops out. The other
        // two are reversed by position and not sorted by mark: 7.9 comes before 9. The number 7 is
        // shown as text.
        QCOMPARE(shownNotices(unseenNotices(odd, 0)), (QStringList{"", "7"}));
        // With -1 stored, the missing mark, taken as 0, passes, which shows that the notice was
        // read and not thrown away.
        QCOMPARE(shownNotices(unseenNotices(odd, -1)), (QStringList{"", "без метки", "7"}));
        // The highest mark counts, not the last one, and its fraction is cut off: 9.7 gives 9.
        QCOMPARE(noticeMark(record(R"({"notices":[{"ts":5},{"ts":9.7},{"ts":7}]})")), 9);
        QCOMPARE(noticeMark(record("{}")), 0);
        QCOMPARE(noticeMark(std::nullopt), 0);
        // A mark of another kind counts as missing.
        const Info text = record(R"({"notices":[{"ts":"вчера","text":"а"},{"ts":4,"text":"б"}]})");
        // The mark "вчера" becomes 0, so the notice passes above -1 here and is left out against 0
        // below.
        QCOMPARE(shownNotices(unseenNotices(text, -1)), (QStringList{"б", "а"}));
        QCOMPARE(shownNotices(unseenNotices(text, 0)), (QStringList{"б"}));
        QCOMPARE(noticeMark(text), 4);
    }

    void fmtBytes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << qint64(0) << "0 КБ";
        QTest::newRow("511") << qint64(511) << "0 КБ";
        QTest::newRow("512 ties up") << qint64(512) << "1 КБ";
        // 2560 / 1024 is 2.5. Halves go up to 3; rounding halves to the even number would give 2.
        QTest::newRow("2560 ties up") << qint64(2560) << "3 КБ";
        QTest::newRow("1536 ties up") << qint64(1536) << "2 КБ";
        // The unit is chosen from the byte count before rounding. One byte short of a megabyte is
        // 1023.999 КБ, which prints as 1024 КБ and does not move on to 1.0 МБ.
        QTest::newRow("below a megabyte") << qint64(1048575) << "1024 КБ";
        QTest::newRow("a megabyte") << qint64(1048576) << "1.0 МБ";
        // 1310720 / 1048576 is exactly 1.25, a tie at one decimal, and it goes up to 1.3.
        QTest::newRow("1.25 MiB ties up") << qint64(1310720) << "1.3 МБ";
        QTest::newRow("below a gigabyte") << qint64(1073741823) << "1024.0 МБ";
        QTest::newRow("a gigabyte") << qint64(1073741824) << "1.00 ГБ";
        QTest::newRow("5 GiB") << qint64(5368709120) << "5.00 ГБ";
        QTest::newRow("1.125 GiB ties up") << qint64(1207959552) << "1.13 ГБ";
        // Gigabytes are the largest unit, so ten terabytes print as 10 × 1024 = 10240.00.
        QTest::newRow("10 TiB") << qint64(10995116277760) << "10240.00 ГБ";
    }
    void fmtBytes() {
        QFETCH(qint64, bytes);
        QTEST(tamrik::fmtBytes(bytes), "shown");
    }

    void toastsFollowOneAnotherInOrder() {
        // Each text stays for 40 ms, short enough to sit through the whole queue.
        Toasts bar(40);
        QStringList shown;
        QList<qint64> at;
        QElapsedTimer clock;
        clock.start();
        // Notes each change with its time. The signal has to come for the repeated text as well,
        // although the text itself stays the same.
        connect(&bar, &Toasts::textChanged, this, [&] {
            shown << bar.text();
            at << clock.elapsed();
        });
        bar.show("первое");
        bar.show("второе");
        bar.show("второе"); // the same text again is a bar of its own
        QCOMPARE(bar.text(), QString("первое"));
        QCOMPARE(bar.waiting(), (QStringList{"второе", "второе"}));
        QTRY_COMPARE(bar.text(), QString());
        // The closing empty string is the bar clearing once the queue has run dry. It is a change
        // of text but not a toast, so serial() stops at 3.
        QCOMPARE(shown, (QStringList{"первое", "второе", "второе", ""}));
        QCOMPARE(bar.serial(), 3);
        // Each stayed for its span (timers may fire a little early, never much).
        for (int i = 1; i < at.size(); ++i)
            QVERIFY2(at[i] - at[i - 1] >= 30, qPrintable(QString::number(at[i] - at[i - 1])));
        // A queue that has emptied must start again by itself: the next text shows at once.
        bar.show("снова");
        QCOMPARE(bar.text(), QString("снова"));
    }

    // A click on the bar ends the text on show at once; the next follows for its full span.
    void dismissedToastGivesWayToTheNext() {
        // A span of a minute keeps the timer out of this case, so each change below comes from
        // dismiss() alone.
        Toasts bar(60000);
        bar.show("первое");
        bar.show("второе");
        bar.dismiss();
        QCOMPARE(bar.text(), QString("второе"));
        QCOMPARE(bar.waiting(), QStringList());
        bar.dismiss();
        QCOMPARE(bar.text(), QString());
        bar.dismiss(); // nothing on show: nothing happens
        // Two texts were shown. Neither the dismissals nor the call on an empty bar add to the
        // count.
        QCOMPARE(bar.serial(), 2);
    }
};

// The toast timers fire from the event loop, which needs the application object this macro
// creates.
QTEST_MAIN(TestHomeDisplay)
#include "test_home_display.moc"
