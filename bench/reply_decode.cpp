// How long the UI thread stalls while the client takes in a reply at its bound, of the
// shape that costs the JSON parser most (objects of as many members as the client reads,
// filling a mebibyte), against decoding the same body on the UI thread in the same run.
#include "api/api.h"
#include "api/reply.h"
#include "await.h"
#include "test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace tamrik;
using tamrik::test::Reply;
using tamrik::test::TestServer;

namespace {

QByteArray worstRecord() {
    QByteArray body = "{\"ok\":true,\"x\":[";
    const qsizetype room = ReplyBounds::jsonBytes - 64;
    while (body.size() < room) {
        QByteArray object = "{";
        for (int k = 1; k < ReplyBounds::members && body.size() + object.size() < room; ++k)
            object += "\"k" + QByteArray::number(k) + "\":0,";
        object.back() = '}';
        body += object + ",";
    }
    body.back() = ']';
    return body + "}";
}

// The longest gap between two turns of the event loop while `work` runs to its end.
template <typename F> double longestStallMs(F work) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed(), longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    work();
    longest = std::max(longest, clock.elapsed() - last);
    return double(longest);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray body = worstRecord();
    TestServer server;
    if (!server.listen())
        return 1;
    Api api(server.origin(), server.origin() + "/generate_204", TestServer::caFile());
    server.setReply(Reply::json(200, body));
    const Access access{server.origin(), QStringLiteral("tok"), QString()};

    constexpr int rounds = 5;
    double inline_ = 0, client = 0;
    for (int i = 0; i < rounds; ++i) {
        // Baseline: the same body decoded on the UI thread, as one turn of the loop.
        inline_ += longestStallMs([&] {
            bool done = false;
            QTimer::singleShot(5, [&] {
                (void)decodeReply(body, 200);
                done = true;
            });
            while (!done)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        });
        client += longestStallMs([&] { (void)test::await(api.info(access)); });
    }
    inline_ /= rounds;
    client /= rounds;
    std::printf("reply-decode-inline-stall-ms: %.1f (baseline, %lld bytes)\n", inline_,
                qlonglong(body.size()));
    std::printf("reply-decode-client-stall-ms: %.1f (measured; a frame is 16.7)\n", client);
    std::printf("reply-decode-stall: %.2f (target 0.25)\n", client / inline_);
    return 0;
}
