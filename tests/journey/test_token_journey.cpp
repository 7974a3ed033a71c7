// What stays out of every output: a whole journey with the real tunnel core, the real
// engine, the development service and the system credential store (signing in by the
// free trial, which connects at once; disconnecting; signing out), in a real window.
// Afterwards the account's token is in no file the app wrote, no line of its debug
// output, no line of the engine log and no text it showed; and every file it wrote is
// readable by the user alone.
#include "await.h"
#include "api/access.h"
#include "api/api.h"
#include "core/desktop_core.h"
#include "devservice.h"
#include "home_fixture.h"
#include "machine_guid.h"
#include "main/page_map.h"
#include "message_log.h"
#include "service_client.h"
#include "ui/ui_module.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>

using namespace tamrik;
using namespace hometest;

namespace {

// Every text in the window, dialogs, sheets and the toast bar included.
void textsIn(QObject* node, QSet<QObject*>& seen, QStringList& out) {
    if (seen.contains(node))
        return;
    seen.insert(node);
    for (const char* name : {"text", "placeholderText", "title"}) {
        const QVariant v = node->property(name);
        if (v.canConvert<QString>() && !v.toString().isEmpty())
            out << v.toString();
    }
    if (auto* item = qobject_cast<QQuickItem*>(node))
        for (QQuickItem* child : item->childItems())
            textsIn(child, seen, out);
    for (QObject* child : node->children())
        textsIn(child, seen, out);
}

// Every text the controller offers its screens, whether shown at the moment or not.
QStringList textsOf(const QObject& controller) {
    QStringList out;
    const QMetaObject* meta = controller.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QVariant v = meta->property(i).read(&controller);
        if (v.canConvert<QStringList>())
            out << v.toStringList();
        if (v.canConvert<QString>())
            out << v.toString();
        for (const QVariant& e : v.toList())
            for (const QVariant& f : e.toMap())
                out << f.toString();
        for (const QVariant& f : v.toMap())
            out << f.toString();
    }
    return out;
}

} // namespace

class TestTokenJourney : public QObject {
    Q_OBJECT

private slots:
    void tokenStaysOutOfEveryOutput() {
        // The home folder is searched too: it must be a throw-away one.
        const QString throwAwayHome = qEnvironmentVariable("KEYRING_TEST_HOME");
        QVERIFY2(!throwAwayHome.isEmpty() && qEnvironmentVariable("HOME") == throwAwayHome,
                 "run it under tests/host/with_keyring");
        const test::MessageLog debug;
        QTemporaryDir dir;
        const QString support = dir.filePath("support"), win = dir.filePath("win");
        QVERIFY(QDir().mkpath(support) && QDir().mkpath(win));
        qputenv("TAMRIK_FAKE_WIN", win.toUtf8());
        QVERIFY(test::setMachineGuid("0c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5"));

        test::DevService service;
        QVERIFY2(service.start({"--state", dir.filePath("state"), "--port", "0"}),
                 qPrintable(service.why));
        const QString origin = service.origin;
        Api api = test::clientOf(origin, service.ca);

        // The product's own preferences with the system credential store.
        setSupportDirOverride(support);
        Preferences::reset();
        DesktopCore::Options options;
        options.engineDir = TAMRIK_ENGINE_DIR;
        auto core = std::make_unique<DesktopCore>(options);
        struct StopAtEnd {
            std::unique_ptr<DesktopCore>& core;
            ~StopAtEnd() {
                try {
                    if (core)
                        tamrik::test::await(core->stop());
                } catch (...) {
                }
                Preferences::reset();
                setSupportDirOverride(QString());
            }
        } stopAtEnd{core};
        auto home = std::make_unique<HomeState>(*core, api, HomeDevice::thisComputer(), quickTiming());
        ToastLog toasts(*home);

        initMainModule();
        QQuickView view;
        view.engine()->addImportPath(qmlImportPath);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setInitialProperties({{"homeState", QVariant::fromValue<QObject*>(home.get())}});
        view.resize(460, 820);
        view.setSource(QUrl("qrc:/qt/qml/Tamrik/Main/TamrikApp.qml"));
        QVERIFY(view.status() == QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QStringList shown;
        const auto look = [&] {
            QTest::qWait(50); // let the window draw what changed
            QSet<QObject*> seen;
            textsIn(view.contentItem(), seen, shown);
            shown << textsOf(*home);
        };

        QTRY_COMPARE(home->screen(), HomeState::Welcome);
        look();
        // Signing in by the free trial connects at once.
        tamrik::test::await(home->flow().startTrial());
        QCOMPARE(home->screen(), HomeState::Home);
        QVERIFY(tunnelRuns(home->tunnel().state()));
        QTRY_VERIFY(home->account().record().has_value());
        look();
        const std::optional<QString> link =
            tamrik::test::await(Preferences::instance())->getString("access");
        QVERIFY(link);
        const std::optional<Access> access = Access::parse(*link);
        QVERIFY(access && access->token.size() >= 8);
        const QString token = access->token;
        QVERIFY2(QFile::exists(QDir(support).filePath("config.json")), "the engine ran");

        tamrik::test::await(home->flow().toggle()); // disconnect
        QCOMPARE(home->tunnel().state(), TunnelState::Off);
        look();
        const QString engineLog = tamrik::test::await(core->log());
        tamrik::test::await(home->flow().logout());
        QTRY_COMPARE(home->screen(), HomeState::Welcome);
        look();
        shown << toasts.seen;

        // The token was there to find: the service's own state holds it.
        bool serviceKnows = false;
        for (QDirIterator it(dir.filePath("state"), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            QFile f(it.next());
            serviceKnows |= f.open(QIODevice::ReadOnly) && f.readAll().contains(token.toUtf8());
        }
        QVERIFY(serviceKnows);

        // Every file the app wrote: its support folder, the registry it changed through the
        // console tools, and the home folder (its credential store's own files aside).
        QStringList files;
        for (const QString& root : {support, win, throwAwayHome}) {
            for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                 it.hasNext();) {
                const QString path = it.next();
                if (!path.contains("/keyrings/"))
                    files << path;
            }
        }
        QVERIFY(!files.isEmpty());
        for (const QString& path : std::as_const(files)) {
            QFile f(path);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
            const QByteArray bytes = f.readAll();
            QVERIFY2(!bytes.contains(token.toUtf8()), qPrintable("the token is in " + path));
        }
        // The app's own files are the user's alone.
        QStringList own;
        for (QDirIterator it(support, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QFileInfo file(it.next());
            own << file.fileName();
            const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                QFileDevice::WriteOther | QFileDevice::ExeOther;
            QVERIFY2(!(file.permissions() & others), qPrintable(file.filePath()));
        }
        QVERIFY2(own.contains("preferences.json"), qPrintable(own.join(' ')));

        for (const QString& line : debug.lines())
            QVERIFY2(!line.contains(token), qPrintable("debug output: " + line));
        QVERIFY(!engineLog.isEmpty());
        QVERIFY2(!engineLog.contains(token), qPrintable(engineLog));
        QVERIFY(shown.contains(QStringLiteral("Интернет защищён")));
        for (const QString& text : std::as_const(shown))
            QVERIFY2(!text.contains(token), qPrintable("shown: " + text));

        // The window goes before the controller it shows (declared after it), as in the app.
        qunsetenv("TAMRIK_FAKE_WIN");
    }
};

int main(int argc, char** argv) {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication app(argc, argv);
    TestTokenJourney test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_token_journey.moc"
