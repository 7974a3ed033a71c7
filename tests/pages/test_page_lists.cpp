// The lists of the secondary screens as their views see them: a fresh conversation or a
// reloaded record announces only the rows that changed, the rows that stay keep what they
// show (and with it their delegate, the focus and the scroll position), and a list that did
// not change announces nothing.
#include "model_signals.h"
#include "pages/device_list.h"
#include "pages/message_list.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QTest>

using namespace tamrik;
using pagestest::ModelSignals;

namespace {

// A conversation written short, oldest first: "me:" marks the user's own messages.
std::vector<Bubble> conversation(const QStringList& lines) {
    std::vector<Bubble> out;
    for (const QString& line : lines)
        out.push_back(line.startsWith("me:") ? Bubble{line.mid(3), true} : Bubble{line, false});
    return out;
}

// What a row shows, written the same way.
QString shown(const QModelIndex& row) {
    const QString text = row.data(MessageList::TextRole).toString();
    return row.data(MessageList::FromUserRole).toBool() ? "me:" + text : text;
}

QStringList newestFirst(const MessageList& list) {
    QStringList out;
    for (int row = 0; row < list.rowCount(); ++row)
        out << shown(list.index(row));
    return out;
}

DeviceRow device(const QString& name, const QString& login) {
    return DeviceRow{name, login, name, false};
}

} // namespace

class TestPageLists : public QObject {
    Q_OBJECT

private slots:
    void aFreshConversationChangesOnlyWhatDiffers_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("announced");
        // The rows shown before that still show the same, newest first.
        QTest::addColumn<QStringList>("kept");
        using L = QStringList;
        // The newest message is row 0, lowest on the screen.
        QTest::addRow("one new message")
            << L{"a", "me:b"} << L{"a", "me:b", "c"} << L{"inserted 0..0"} << L{"me:b", "a"};
        QTest::addRow("the first message") << L{} << L{"me:a"} << L{"inserted 0..0"} << L{};
        QTest::addRow("two new at once")
            << L{"a"} << L{"a", "b", "me:c"} << L{"inserted 0..1"} << L{"a"};
        QTest::addRow("unchanged") << L{"a", "me:b"} << L{"a", "me:b"} << L{} << L{"me:b", "a"};
        QTest::addRow("unchanged and empty") << L{} << L{} << L{} << L{};
        QTest::addRow("the newest edited")
            << L{"a", "b"} << L{"a", "B"} << L{"changed 0..0"} << L{"a"};
        QTest::addRow("the same text from the other side")
            << L{"me:a"} << L{"a"} << L{"changed 0..0"} << L{};
        QTest::addRow("the newest withdrawn")
            << L{"a", "b", "c"} << L{"a", "b"} << L{"removed 0..0"} << L{"b", "a"};
        QTest::addRow("the oldest trimmed")
            << L{"a", "b", "c"} << L{"b", "c"} << L{"removed 2..2"} << L{"c", "b"};
        QTest::addRow("emptied") << L{"a", "b"} << L{} << L{"removed 0..1"} << L{};
        QTest::addRow("one in the middle became two")
            << L{"a", "b", "c"} << L{"a", "x", "y", "c"} << L{"inserted 2..2", "changed 1..1"}
            << L{"c", "a"};
        QTest::addRow("a new message that repeats the last")
            << L{"me:a"} << L{"me:a", "me:a"} << L{"inserted 1..1"} << L{"me:a"};
        QTest::addRow("nothing in common")
            << L{"a", "b"} << L{"c", "d", "e"} << L{"inserted 2..2", "changed 0..1"} << L{};
    }
    void aFreshConversationChangesOnlyWhatDiffers() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        MessageList list;
        // Qt's own checks of a list model run over every change.
        QAbstractItemModelTester checks(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setConversation(conversation(before));
        QList<QPersistentModelIndex> held;
        QStringList heldShows;
        for (int row = 0; row < list.rowCount(); ++row) {
            held << QPersistentModelIndex(list.index(row));
            heldShows << shown(list.index(row));
        }

        ModelSignals told(list);
        list.setConversation(conversation(after));
        QTEST(told.seen, "announced");
        QCOMPARE(list.conversation(), conversation(after));
        QStringList reversed(after.rbegin(), after.rend());
        QCOMPARE(newestFirst(list), reversed);
        QCOMPARE(list.empty(), after.isEmpty());
        QStringList kept;
        for (int i = 0; i < held.size(); ++i)
            if (held[i].isValid() && shown(held[i]) == heldShows[i])
                kept << heldShows[i];
        QTEST(kept, "kept");
    }

    // A reload after a device was added, one after a device left, one after a rename: the
    // cards that stay are the same rows, so a focused button on one of them keeps its
    // focus. The account's Cisco option and the screen's busy state reach every card, once,
    // and only when they change.
    void devicesKeepTheirRowsThroughAReload() {
        DeviceList list;
        QAbstractItemModelTester checks(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setRows({device("Ноутбук", "L1"), device("Телефон", "L2"), device("Планшет", "L3")});
        QPersistentModelIndex tablet(list.index(2));
        ModelSignals told(list);

        list.setRows({device("Ноутбук", "L1"), device("Телефон", "L2"), device("Планшет", "L3"),
                      device("Новый", "L4")});
        QCOMPARE(told.seen, QStringList{"inserted 3..3"});
        QCOMPARE(tablet.row(), 2);
        list.setRows({device("Ноутбук", "L1"), device("Планшет", "L3"), device("Новый", "L4")});
        QCOMPARE(told.seen, (QStringList{"inserted 3..3", "removed 1..1"}));
        QCOMPARE(tablet.row(), 1);
        QCOMPARE(tablet.data(DeviceList::LoginRole).toString(), QString("L3"));
        list.setRows({device("Ноутбук", "L1"), device("Планшет Оли", "L3"), device("Новый", "L4")});
        QCOMPARE(told.seen.last(), QString("changed 1..1"));
        QCOMPARE(tablet.data(DeviceList::HeadingRole).toString(), QString("Планшет Оли"));

        told.seen.clear();
        list.setActionsEnabled(false);
        list.setActionsEnabled(false);
        list.setCiscoShown(true);
        const QString all = QStringLiteral("changed 0..2 role %1");
        QCOMPARE(told.seen, (QStringList{all.arg(DeviceList::ActionsEnabledRole),
                                         all.arg(DeviceList::CiscoShownRole)}));
        QCOMPARE(tablet.data(DeviceList::ActionsEnabledRole).toBool(), false);
        QCOMPARE(tablet.data(DeviceList::CiscoShownRole).toBool(), true);

        DeviceList none;
        QAbstractItemModelTester noneChecks(&none, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ModelSignals quiet(none);
        none.setActionsEnabled(false);
        none.setRows({});
        QCOMPARE(quiet.seen, QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestPageLists)
#include "test_page_lists.moc"
