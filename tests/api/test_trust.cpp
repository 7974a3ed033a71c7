// Which certificates a build trusts: a development build trusts the CA named at build time
// (here the test CA) beside the system's; a release build never does, and refuses a client
// of another CA too. All of it on OpenSSL as the app loads it.
#include "api/api.h"
#include "await.h"
#include "base/load_ahead.h"
#include "mapped_files.h"
#include "test_server.h"

#include <QSslSocket>
#include <QTest>

#include <atomic>
#include <dlfcn.h>

// OpenSSL's own free, replaced in this executable (which exports it): a libcrypto or
// libssl that looks its references up in the whole process first calls this one.
namespace {
std::atomic<int> freesThroughTheProcess = 0;
}
extern "C" void CRYPTO_free(void* ptr, const char* file, int line) {
    ++freesThroughTheProcess;
    using Free = void (*)(void*, const char*, int);
    static const Free own = [] {
        void* crypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
        return crypto ? reinterpret_cast<Free>(dlsym(crypto, "CRYPTO_free")) : nullptr;
    }();
    if (own)
        own(ptr, file, line);
}

using namespace tamrik;
using tamrik::test::Cert;
using tamrik::test::Reply;
using tamrik::test::TestServer;

class TestTrust : public QObject {
    Q_OBJECT

    static QString outcome(const TestServer& server) {
        try {
            Api client;
            return test::await(client.info(Access{server.origin(), "tok", ""})).brand();
        } catch (const NetworkError& e) {
            return e.message();
        }
    }

private slots:
    // The app's first TLS use comes before any server's here, so every exchange below runs
    // on OpenSSL as the app loads it.
    void initTestCase() { Api::prepareTls(); }

    void buildTimeCa() {
        TestServer signedByCa, selfSigned(Cert::untrusted);
        QVERIFY(signedByCa.listen() && selfSigned.listen());
        signedByCa.setReply(Reply::json(200, R"({"ok":true,"brand":"Б"})"));
        selfSigned.setReply(Reply::json(200, R"({"ok":true,"brand":"Б"})"));
        QCOMPARE(outcome(selfSigned), QStringLiteral("Не удалось проверить подлинность сервера"));
        QCOMPARE(selfSigned.requests().size(), 0);
#ifdef EXPECT_DEV_CA_TRUSTED
        QCOMPARE(outcome(signedByCa), QStringLiteral("Б"));
#else
        QCOMPARE(outcome(signedByCa), QStringLiteral("Не удалось проверить подлинность сервера"));
        QCOMPARE(signedByCa.requests().size(), 0);
        QVERIFY_THROWS_EXCEPTION(AppError, Api(signedByCa.origin(), signedByCa.origin() + "/generate_204",
                                               TestServer::caFile()));
        QCOMPARE(outcome(signedByCa), QStringLiteral("Не удалось проверить подлинность сервера"));
#endif
    }

    // Plain http is never spoken, whatever address is set.
    void onlyHttps() {
        Api client("http://127.0.0.1:1", "http://127.0.0.1:1/generate_204");
        try {
            test::await(client.code("12345678"));
            QFAIL("no failure");
        } catch (const NetworkError& e) {
            QCOMPARE(e.message(), QStringLiteral("Адрес сервера не защищён: нужен https"));
        }
    }

    // After the exchanges above: OpenSSL loaded ahead of Qt's backend is the one copy in
    // the process, the one that backend uses, bound to itself.
    void tlsLibraryLoadedAhead_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("libcrypto") << QStringLiteral("libcrypto.so");
        QTest::newRow("libssl") << QStringLiteral("libssl.so");
    }
    void tlsLibraryLoadedAhead() {
        QFETCH(QString, name);
        QVERIFY(QSslSocket::supportsSsl());
        QCOMPARE(QSslSocket::activeBackend(), QStringLiteral("openssl"));
        const QStringList files = test::mappedFiles(name);
        QVERIFY2(files.size() == 1, qPrintable(files.join(u' ')));
        if (!loadsAhead)
            QSKIP("this build loads OpenSSL as Qt does");
        QCOMPARE(freesThroughTheProcess.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTrust)
#include "test_trust.moc"
