#pragma once
// What the core's tests share: a throw-away support folder, the state folder of the
// Windows tool stand-ins, and a way to wait for a coroutine from a test.
#include "base/error.h"
#include "base/support_dir.h"

#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>
#include <optional>

namespace tamrik::testing {

inline const QString proxyKey =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

namespace detail {
// Runs the task in a nested loop; unlike a bare waitFor it also ends on a failure,
// which it hands back to the caller.
template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, QEventLoop& loop, std::optional<T>& result,
                     std::exception_ptr& error) {
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    loop.quit();
}
inline QCoro::Task<> settle(QCoro::Task<> task, QEventLoop& loop, std::exception_ptr& error) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    loop.quit();
}
} // namespace detail

template <typename T> T run(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    auto done = detail::settle(std::move(task), loop, result, error);
    if (!done.isReady())
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
inline void run(QCoro::Task<> task) {
    QEventLoop loop;
    std::exception_ptr error;
    auto done = detail::settle(std::move(task), loop, error);
    if (!done.isReady())
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

// The failure text of a task that must fail.
template <typename T> QString failure(QCoro::Task<T> task) {
    try {
        run(std::move(task));
    } catch (...) {
        return failureText(std::current_exception());
    }
    return QStringLiteral("<no error>");
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// A fresh machine for one test: support folder, registry, process view, records.
class FakeMachine {
public:
    FakeMachine() {
        QVERIFY(support.isValid() && win.isValid());
        setSupportDirOverride(support.path());
        qputenv("TAMRIK_FAKE_WIN", win.path().toUtf8());
    }
    ~FakeMachine() { setSupportDirOverride({}); }

    QString supportFile(const QString& name) const {
        return support.path() + QLatin1Char('/') + name;
    }
    QString winFile(const QString& name) const { return win.path() + QLatin1Char('/') + name; }

    void setElevated(bool on) {
        if (on)
            writeAll(winFile("elevated"), "");
        else
            QFile::remove(winFile("elevated"));
    }
    void addFault(const QByteArray& line) {
        QFile f(winFile("faults"));
        QVERIFY(f.open(QIODevice::Append));
        f.write(line + "\n");
    }
    void clearFaults() { QFile::remove(winFile("faults")); }

    // Proxy values of the per-user key as "TYPE|data" (the form the core saves).
    void setValue(const QString& name, const QString& type, const QString& data) {
        auto reg = registry();
        auto& key = reg[keyId()];
        key["key"] =
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
        key["values"][name.toStdString()] = {{"type", type.toStdString()},
                                             {"data", data.toStdString()}};
        writeAll(winFile("registry.json"), QByteArray::fromStdString(reg.dump()));
    }
    QMap<QString, QString> values() const {
        QMap<QString, QString> out;
        const auto reg = registry();
        if (reg.contains(keyId()))
            for (const auto& [name, v] : reg[keyId()]["values"].items())
                out[QString::fromStdString(name)] = QString::fromStdString(
                    v["type"].get<std::string>() + "|" + v["data"].get<std::string>());
        return out;
    }

    // Every call of a stand-in tool, its arguments exactly, except that the core's file of
    // one read of the proxy key ("proxy-read-PID-N.reg" in the support folder) is named
    // "<read file>".
    QList<QStringList> calls() const {
        QList<QStringList> out;
        const QRegularExpression readFile(
            "^" + QRegularExpression::escape(support.path()) + "/proxy-read-\\d+-\\w+\\.reg$");
        for (const QByteArray& line : readAll(winFile("calls.log")).split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList call;
            for (const auto& v : QJsonDocument::fromJson(line).array())
                call << v.toString();
            if (call.size() == 5 && call[1] == "export" && readFile.match(call[3]).hasMatch())
                call[3] = "<read file>";
            out << call;
        }
        return out;
    }
    // Only the calls of one tool and (optionally) one verb.
    QList<QStringList> calls(const QString& tool, const QString& verb = {}) const {
        QList<QStringList> out;
        for (const auto& c : calls())
            if (c.value(0) == tool && (verb.isEmpty() || c.value(1) == verb))
                out << c;
        return out;
    }
    // The value lines of every file given to "reg import", in their order
    // ("ProxyEnable"=dword:00000000, "ProxyServer"=-, ...).
    QStringList imported() const {
        QStringList out;
        for (const QString& line : QString::fromUtf8(readAll(winFile("imports.log"))).split('\n')) {
            const QString l = line.trimmed();
            if (l.startsWith('"'))
                out << l;
        }
        return out;
    }
    // The core's import of a file of values.
    QStringList regImport() const { return {"reg", "import", supportFile("proxy-values.reg")}; }
    void clearCalls() {
        QFile::remove(winFile("imports.log"));
        QFile::remove(winFile("calls.log"));
        QFile::remove(winFile("wininet.log"));
    }
    QList<int> notices() const {
        QList<int> out;
        for (const QByteArray& line : readAll(winFile("wininet.log")).split('\n'))
            if (!line.isEmpty())
                out << line.toInt();
        return out;
    }

    QTemporaryDir support;
    QTemporaryDir win;

private:
    static std::string keyId() {
        return "HKEY_CURRENT_USER\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\INTERNET SETTINGS";
    }
    nlohmann::ordered_json registry() const {
        const QByteArray data = readAll(winFile("registry.json"));
        return data.isEmpty() ? nlohmann::ordered_json::object()
                              : nlohmann::ordered_json::parse(data.toStdString());
    }
};

// The one read of the whole proxy key: its export to a file.
inline QStringList regExportKey() {
    return {"reg", "export", proxyKey, "<read file>", "/y"};
}

// A reg call on the proxy key, as the core makes it.
inline QStringList regCall(const QString& verb, const QString& name, const QString& type = {},
                           const QString& data = {}) {
    QStringList c{"reg", verb, proxyKey, "/v", name};
    if (verb == "add")
        c << "/t" << type << "/d" << data << "/f";
    else if (verb == "delete")
        c << "/f";
    return c;
}

} // namespace tamrik::testing
