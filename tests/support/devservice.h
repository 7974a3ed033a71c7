#pragma once

// The development service (tools/devservice) as a child process of a test or a benchmark,
// ended with the object. start() takes its arguments (its state folder and "--port 0" among
// them) and returns once it has printed "service <origin>" and "ca <CA file>":
//
//   tamrik::test::DevService service;
//   QVERIFY2(service.start({"--state", dir, "--port", "0"}), qPrintable(service.why));
//   tamrik::Api api = tamrik::test::clientOf(service.origin, service.ca); // service_client.h
//
// Link tamrik_test_devservice: it builds the service and names its program.

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <utility>

#ifndef TAMRIK_DEVSERVICE
#error "link tamrik_test_devservice, which names the development service's program"
#endif

namespace tamrik::test {

class DevService {
public:
    QString origin; // "https://127.0.0.1:<port>"
    QString ca;     // the PEM file of the CA that signs its certificate
    QString why;    // what the service said when it did not come up

    DevService() = default;
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;
    ~DevService() { stop(); }

    // True once it serves; otherwise why says what went wrong.
    bool start(const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        stop();
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(TAMRIK_DEVSERVICE), arguments);
        if (!child.waitForStarted(5000)) {
            why = child.errorString();
            return false;
        }
        while (ca.isEmpty() && child.waitForReadyRead(30000)) {
            while (child.canReadLine()) {
                const QString line = QString::fromUtf8(child.readLine()).trimmed();
                if (line.startsWith(QLatin1String("service ")))
                    origin = line.mid(8);
                if (line.startsWith(QLatin1String("ca ")))
                    ca = line.mid(3);
            }
        }
        if (!*this) {
            why = QString::fromUtf8(child.readAllStandardError());
            if (why.isEmpty())
                why = QStringLiteral("the development service named no origin and no CA");
            return false;
        }
        // Its error channel has one line per request it answers; kept for takeRequests().
        QObject::connect(&child, &QProcess::readyReadStandardError, &child,
                         [this] { requests += child.readAllStandardError(); });
        return true;
    }

    // The request lines ("POST /app/register -> 200") written since the last call.
    QByteArray takeRequests() {
        requests += child.readAllStandardError();
        return std::exchange(requests, {});
    }

    // Ends it at once; nothing happens when it is not running.
    void stop() {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
        QObject::disconnect(&child, nullptr, nullptr, nullptr);
        origin.clear();
        ca.clear();
        why.clear();
        requests.clear();
    }

    explicit operator bool() const { return !origin.isEmpty() && QFile::exists(ca); }

private:
    QProcess child;
    QByteArray requests;
};

} // namespace tamrik::test
