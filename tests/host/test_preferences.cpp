// The preferences store: values surviving a restart, the sign-in kept out of plain text
// where a credential store answers, and never lost where it does not.
#include "await.h"
#include "base/error.h"
#include "mapped_files.h"
#include "base/support_dir.h"
#include "message_log.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tamrik;
using tamrik::test::await;

namespace {

const QString accessLink = QStringLiteral("https://svc.example/sub/tok3nS3cr3tAbc?d=0123abcd");
const QByteArray token = "tok3nS3cr3tAbc";

Preferences* open() {
    return await(Preferences::instance());
}

Preferences* restart() {
    Preferences::reset();
    return open();
}

// Files under dir whose bytes contain what.
QStringList filesHolding(const QString& dir, const QByteArray& what) {
    QStringList hits;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(what))
            hits << f.fileName();
    }
    return hits;
}

// A credential store that can be switched off, remembering what it holds.
class SwitchableStore final : public SecretStore {
public:
    bool answering = true;
    bool slow = false; // answers a write only after a while, as a real store may
    bool writing = false;
    QHash<QString, QString> held;

    QCoro::Task<Result> read(QString key) override {
        Result r;
        if (!answering)
            r.error = "off";
        else if (held.contains(key))
            r.ok = true, r.value = held.value(key);
        else
            r.missing = true;
        co_return r;
    }
    QCoro::Task<Result> write(QString key, QString value) override {
        writing = true;
        if (slow)
            co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        writing = false;
        Result r;
        if (answering)
            held.insert(key, value), r.ok = true;
        else
            r.error = "off";
        co_return r;
    }
    QCoro::Task<Result> remove(QString key) override {
        Result r;
        if (answering)
            held.remove(key), r.ok = true;
        else
            r.error = "off";
        co_return r;
    }
};

} // namespace

class TestPreferences : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        setSupportDirOverride(dir->path());
        setSecretStore(nullptr);
        Preferences::reset();
    }
    void cleanup() {
        Preferences::reset();
        setSecretStore(nullptr);
    }

    void valuesSurviveRestartByType() {
        Preferences* p = open();
        await(p->setString("config_xray", QStringLiteral("{\"log\": «ё»}")));
        await(p->setBool("adblock", true));
        await(p->setBool("off", false));
        await(p->setInt("notice_seen", 9007199254740993LL)); // beyond a double's reach
        await(p->setInt("negative", -5));
        await(p->setString("gone", "x"));
        await(p->remove("gone"));
        await(p->remove("never_there"));

        const auto check = [](Preferences* q) {
            QCOMPARE(q->getString("config_xray"), QStringLiteral("{\"log\": «ё»}"));
            QCOMPARE(q->getBool("adblock"), true);
            QCOMPARE(q->getBool("off"), false);
            QCOMPARE(q->getInt("notice_seen"), 9007199254740993LL);
            QCOMPARE(q->getInt("negative"), -5);
            // Missing keys, and keys read as another type, are absent.
            QCOMPARE(q->getString("gone"), std::nullopt);
            QCOMPARE(q->getString("missing"), std::nullopt);
            QCOMPARE(q->getInt("adblock"), std::nullopt);
            QCOMPARE(q->getBool("notice_seen"), std::nullopt);
            QCOMPARE(q->getString("notice_seen"), std::nullopt);
            QCOMPARE(q->getBool("config_xray"), std::nullopt);
        };
        check(p);
        if (QTest::currentTestFailed())
            return;
        check(restart());
        if (QTest::currentTestFailed())
            return;
        const QFile file(dir->filePath("preferences.json"));
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    void brokenFileIsSetAsideNotOverwritten_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut short") << QByteArray("{\"adblock\": tru");
        QTest::newRow("not an object") << QByteArray("[true]");
        QTest::newRow("not text") << QByteArray("\xff\xfe\x00{", 4);
    }
    void brokenFileIsSetAsideNotOverwritten() {
        QFETCH(QByteArray, content);
        QFile f(dir->filePath("preferences.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        Preferences* p = open();
        QCOMPARE(p->getBool("adblock"), std::nullopt);
        await(p->setInt("notice_seen", 3));
        QCOMPARE(restart()->getInt("notice_seen"), 3);
        QFile aside(dir->filePath("preferences.json.broken"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), content);
    }

    void failedWriteChangesNothing() {
        Preferences* p = open();
        await(p->setBool("adblock", false));
        // A support folder that cannot be made: its parent is a file.
        QFile blocker(dir->filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        setSupportDirOverride(dir->filePath("blocker/inner"));
        QVERIFY_THROWS_EXCEPTION(AppError, await(p->setBool("adblock", true)));
        QCOMPARE(p->getBool("adblock"), false);
        setSupportDirOverride(dir->path());
        QCOMPARE(restart()->getBool("adblock"), false);
    }

    // Runs against the system credential store: inside a keyring session it must keep
    // the accessLink out of every file; with no store at all the accessLink stays in the private
    // preferences file and the fallback is said once.
    void signInAtRestWithTheSystemStore() {
        const bool expectStore = qEnvironmentVariableIntValue("TAMRIK_EXPECT_STORE") == 1;
        const test::MessageLog debug;
        Preferences* p = open();
        await(p->setString("access", accessLink));
        await(p->setString("access", accessLink + "0")); // a second sign-in
        QCOMPARE(p->getString("access"), accessLink + "0");
        QCOMPARE(restart()->getString("access"), accessLink + "0");

        const int fallbackLines =
            debug.lines().filter("the sign-in is kept in the preferences file").size();
        QStringList hits = filesHolding(dir->path(), token);
        if (qEnvironmentVariableIsSet("KEYRING_TEST_HOME"))
            hits += filesHolding(qEnvironmentVariable("KEYRING_TEST_HOME"), token);
        if (expectStore) {
            QCOMPARE(hits, QStringList());
            QCOMPARE(fallbackLines, 0);
            // The store's client library, loaded ahead of the credential store's own load,
            // and the libraries it shares with the rest of the process: one copy each.
            for (const char* name : {"libsecret-1.so", "libglib-2.0.so", "libgcrypt.so"}) {
                const QStringList files = test::mappedFiles(QString::fromLatin1(name));
                QVERIFY2(files.size() == 1,
                         qPrintable(QString::fromLatin1(name) + QStringLiteral(": ") + files.join(QLatin1Char(' '))));
            }
        } else {
            QCOMPARE(hits, QStringList{dir->filePath("preferences.json")});
            // Once per run: the first, and the restarted one once the store has answered
            // (the sign-in on file does not wait for it).
            QTRY_COMPARE(
                debug.lines().filter("the sign-in is kept in the preferences file").size(), 2);
            const QFile file(hits.first());
            QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                     QFileDevice::Permissions());
        }
        for (const QString& line : debug.lines())
            QVERIFY2(!line.contains(QString::fromLatin1(token)), qPrintable(line));

        await(open()->remove("access"));
        QCOMPARE(restart()->getString("access"), std::nullopt);
        QCOMPARE(filesHolding(dir->path(), token), QStringList());
    }

    // A store that goes away and comes back: the sign-in is never lost, moves into the
    // store once it answers, and a sign-out made while it was away stays made.
    void storeOutOfReachLosesNothing() {
        auto owned = std::make_unique<SwitchableStore>();
        SwitchableStore* store = owned.get();
        setSecretStore(std::move(owned));

        store->answering = false;
        await(open()->setString("access", accessLink));
        QCOMPARE(restart()->getString("access"), accessLink);

        store->answering = true;
        QCOMPARE(restart()->getString("access"), accessLink);
        // Moved into the store once the start-up is done.
        QTRY_COMPARE(store->held.value("access"), accessLink);
        QTRY_COMPARE(filesHolding(dir->path(), token), QStringList());

        store->answering = false;
        Preferences* p = restart();
        QCOMPARE(p->getString("access"), std::nullopt); // unreadable now, still held there
        QCOMPARE(store->held.value("access"), accessLink);
        await(p->remove("access"));
        store->answering = true;
        QCOMPARE(restart()->getString("access"), std::nullopt);
        QVERIFY(!store->held.contains("access"));
        QCOMPARE(restart()->getString("access"), std::nullopt);

        // A newer sign-in written while the store was away wins over its stale entry.
        store->held.insert("access", accessLink);
        store->answering = false;
        await(restart()->setString("access", accessLink + "1"));
        store->answering = true;
        QCOMPARE(restart()->getString("access"), accessLink + "1");
        QTRY_COMPARE(store->held.value("access"), accessLink + "1");
    }

    // A sign-in the file holds (written while the store was away) is the sign-in at once:
    // the store takes it over after the start-up, and the file forgets it only then; a
    // sign-out made meanwhile, while the store was away again, stands.
    void signInOnFileDoesNotWaitForTheStore() {
        auto owned = std::make_unique<SwitchableStore>();
        SwitchableStore* store = owned.get();
        setSecretStore(std::move(owned));
        store->answering = false;
        await(open()->setString("access", accessLink));

        store->answering = true;
        store->slow = true;
        QCOMPARE(restart()->getString("access"), accessLink);
        QVERIFY(!store->held.contains("access")); // opened before the store took it
        QTRY_COMPARE(store->held.value("access"), accessLink);
        QTRY_COMPARE(filesHolding(dir->path(), token), QStringList());

        store->held.clear();
        store->answering = false;
        await(restart()->setString("access", accessLink));
        store->answering = true;
        Preferences* p = restart();
        QTRY_VERIFY(store->writing); // the store's copy is under way
        store->answering = false;
        await(p->remove("access")); // kept in the file as a sign-out still to finish
        store->answering = true;
        QTRY_COMPARE(store->held.value("access"), accessLink); // the copy has landed
        QCOMPARE(restart()->getString("access"), std::nullopt);
        QVERIFY(!store->held.contains("access"));
    }

    // A sign-in waiting on the store does not undo a change made meanwhile.
    void changesWhileTheStoreWorksAreKept() {
        auto owned = std::make_unique<SwitchableStore>();
        owned->slow = true;
        setSecretStore(std::move(owned));
        Preferences* p = open();
        auto signIn = p->setString("access", accessLink);
        await(p->setBool("adblock", true));
        await(std::move(signIn));
        Preferences* q = restart();
        QCOMPARE(q->getString("access"), accessLink);
        QCOMPARE(q->getBool("adblock"), true);
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "test_preferences.moc"
