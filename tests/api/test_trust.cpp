// Which certificates a build trusts: a development build trusts the CA named at build time
// (here the test CA) beside the system's; a release build never does, and refuses a client
// of another CA too.
#include "api/api.h"
#include "await.h"
#include "test_server.h"

#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestTrust)
#include "test_trust.moc"
