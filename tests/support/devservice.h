#pragma once

// The development service (tools/devservice) as a child process of a test: started with
// the given arguments (its state folder and "--port 0" among them), ready once it has
// printed "service <origin>" and "ca <CA file>":
//
//   QProcess service;
//   const auto up = tamrik::test::startDevService(service, TAMRIK_DEVSERVICE,
//                                                 {"--state", dir, "--port", "0"});
//   QVERIFY2(up, qPrintable(up.why));
//   tamrik::Api::addTrustedCa(up.ca);

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tamrik::test {

struct DevService {
    QString origin; // "https://127.0.0.1:<port>"
    QString ca;     // the PEM file of the CA that signs its certificate
    QString why;    // what the service said when it did not come up
    explicit operator bool() const { return !origin.isEmpty() && QFile::exists(ca); }
};

inline DevService startDevService(QProcess& service, const QString& program,
                                  const QStringList& arguments) {
    DevService up;
    service.setProcessChannelMode(QProcess::SeparateChannels);
    service.start(program, arguments);
    if (!service.waitForStarted(5000)) {
        up.why = service.errorString();
        return up;
    }
    while (up.ca.isEmpty() && service.waitForReadyRead(30000)) {
        while (service.canReadLine()) {
            const QString line = QString::fromUtf8(service.readLine()).trimmed();
            if (line.startsWith(QLatin1String("service ")))
                up.origin = line.mid(8);
            if (line.startsWith(QLatin1String("ca ")))
                up.ca = line.mid(3);
        }
    }
    if (!up)
        up.why = QString::fromUtf8(service.readAllStandardError());
    return up;
}

} // namespace tamrik::test
