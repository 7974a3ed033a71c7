// windows-proxy-switch: the Windows per-user proxy switched on and put back by the product's
// own code (SystemProxy over the registry through `reg`, as the Windows core does it),
// against the least that work needs, each term measured alone in the same run, in turns:
//   switch:  the three `reg query` of the user's values, the saved file written whole and
//            flushed, the three `reg add` (ProxyServer, ProxyOverride, ProxyEnable), each
//            reg started when the one before has ended;
//   restore: the three `reg add` of the saved values, one after another.
// The product reads the key with one `reg export`, writes it with one `reg import` and
// reads it back to verify; beside the ratio the line gives the fewest calls that read and
// write the three values at all (one export, one import) for comparison.
// The floor's tools are started with CreateProcessW straight, their output thrown away.
//
//   bench_proxy_switch [CYCLES]      (run under Wine by bench/windows/proxy_switch)
#include "await.h"
#include "base/files.h"
#include "base/support_dir.h"
#include "core/reg_proxy_settings.h"
#include "core/system_proxy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <windows.h>

using namespace tamrik;

namespace {

void fail(const QString& why) {
    std::fprintf(stderr, "bench_proxy_switch: %s\n", why.toUtf8().constData());
    std::exit(1);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// One argument as the C runtime's command-line parser reads it back.
QString quoted(const QString& arg) {
    if (!arg.isEmpty() && !arg.contains(u' ') && !arg.contains(u'\t') && !arg.contains(u'"'))
        return arg;
    QString out = QStringLiteral("\"");
    int slashes = 0;
    for (const QChar c : arg) {
        if (c == u'\\') {
            ++slashes;
            continue;
        }
        out += QString(c == u'"' ? slashes * 2 + 1 : slashes, u'\\');
        slashes = 0;
        out += c;
    }
    return out + QString(slashes * 2, u'\\') + u'"';
}

// `reg` with the arguments, found as the product finds it (by name, through the search
// path), its output thrown away; waits for its end and answers its exit code.
int reg(const QStringList& args) {
    QString line = QStringLiteral("reg");
    for (const QString& a : args)
        line += u' ' + quoted(a);
    std::wstring command = line.toStdWString();
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &si, &pi))
        fail(QStringLiteral("cannot start reg: error %1").arg(GetLastError()));
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(nul);
    return int(code);
}

// The time of one reg call that must succeed.
double timedReg(const QStringList& args) {
    QElapsedTimer t;
    t.start();
    if (reg(args) != 0)
        fail("reg " + args.join(u' ') + " failed");
    return msSince(t);
}

const QString& key() {
    return RegProxySettings::key;
}

// The user's own proxy before the app: a proxy of their office, switched off.
void userValues() {
    for (const QStringList& add :
         {QStringList{"add", key(), "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "0", "/f"},
          QStringList{"add", key(), "/v", "ProxyServer", "/t", "REG_SZ", "/d",
                      "proxy.office.example:3128", "/f"},
          QStringList{"add", key(), "/v", "ProxyOverride", "/t", "REG_SZ", "/d", "<local>", "/f"}})
        if (reg(add) != 0)
            fail("the user's values could not be set");
}

struct Floor {
    double queries = 0, saved = 0, adds = 0, restore = 0;
};

// The prescribed calls of one switch and one restore, each reg after the one before.
Floor prescribed(quint16 port, const QString& savedFile) {
    Floor f;
    for (const char* name : {"ProxyEnable", "ProxyServer", "ProxyOverride"})
        f.queries += timedReg({"query", key(), "/v", name});
    QElapsedTimer t;
    t.start();
    writeFileAtomic(savedFile, QByteArrayLiteral(
        R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":"REG_SZ|proxy.office.example:3128","ProxyOverride":"REG_SZ|<local>"})"));
    f.saved = msSince(t);
    f.adds += timedReg({"add", key(), "/v", "ProxyServer", "/t", "REG_SZ", "/d",
                        "127.0.0.1:" + QString::number(port), "/f"});
    f.adds += timedReg({"add", key(), "/v", "ProxyOverride", "/t", "REG_SZ", "/d",
                        RegProxySettings::bypassList(), "/f"});
    f.adds += timedReg({"add", key(), "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "1", "/f"});
    f.restore += timedReg({"add", key(), "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "0x0", "/f"});
    f.restore += timedReg({"add", key(), "/v", "ProxyServer", "/t", "REG_SZ", "/d",
                           "proxy.office.example:3128", "/f"});
    f.restore += timedReg({"add", key(), "/v", "ProxyOverride", "/t", "REG_SZ", "/d", "<local>", "/f"});
    QFile::remove(savedFile);
    return f;
}

// The fewest calls that read and write the three values: one export, one import.
double fewest(const QString& folder) {
    const QString exported = QDir::toNativeSeparators(folder + "/fewest-export.reg");
    const QString imported = QDir::toNativeSeparators(folder + "/fewest-import.reg");
    // What the import writes: the user's values as they are, so nothing changes for good.
    if (reg({"export", key(), exported, "/y"}) != 0 || !QFile::copy(exported, imported))
        fail("reg export failed");
    double ms = timedReg({"export", key(), exported, "/y"});
    ms += timedReg({"import", imported});
    QFile::remove(exported);
    QFile::remove(imported);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir root;
    setSupportDirOverride(root.filePath("support"));
    QDir().mkpath(root.filePath("support"));
    userValues();

    SystemProxy proxy; // the registry through `reg`, as the Windows core has it
    const auto userBack = [] {
        const auto values = test::await(RegProxySettings().read());
        return values.value(0) == u"REG_DWORD|0x0" &&
               values.value(1) == u"REG_SZ|proxy.office.example:3128" &&
               values.value(2) == u"REG_SZ|<local>";
    };
    // One round of each first: the file cache and Wine's own start of a program.
    test::await(proxy.setProxy(40000));
    test::await(proxy.restoreProxy());
    if (!userBack() || QFile::exists(SystemProxy::proxyPrev()))
        fail("the product's restore did not bring the user's values back");
    prescribed(40000, root.filePath("saved.json"));
    fewest(root.path());

    std::vector<double> switches, restores, queries, saves, adds, floorRestores, fewests;
    for (int i = 0; i < cycles; ++i) {
        const quint16 port = quint16(40001 + i);
        QElapsedTimer t;
        t.start();
        test::await(proxy.setProxy(port));
        switches.push_back(msSince(t));
        const auto on = test::await(RegProxySettings().read());
        if (!RegProxySettings().pointsAt(on, port))
            fail("the product's switch did not point the proxy at its port");
        t.restart();
        test::await(proxy.restoreProxy());
        restores.push_back(msSince(t));
        if (!userBack())
            fail("the product's restore did not bring the user's values back");

        const Floor f = prescribed(port, root.filePath("saved.json"));
        queries.push_back(f.queries);
        saves.push_back(f.saved);
        adds.push_back(f.adds);
        floorRestores.push_back(f.restore);
        fewests.push_back(fewest(root.path()));
    }
    const double product = median(switches), q = median(queries), s = median(saves),
                 a = median(adds), floor = q + s + a;
    const double restore = median(restores), floorRestore = median(floorRestores);
    const double least = median(fewests) + s;
    std::printf("windows-proxy-switch: %.2f (target 1.5) the product's switch %.1f ms (reg export "
                "of the key, proxy-prev.json and the values' file written, reg import, reg export "
                "to verify, the notice to WinINet); floor %.1f ms = 3 reg query %.1f ms + "
                "proxy-prev.json written and flushed %.1f ms + 3 reg add %.1f ms, each reg "
                "started when the one before ended; against the fewest calls that read and "
                "write the values (one reg export, one reg import, the saved file) %.1f ms: "
                "%.2f; restore: the product's %.1f ms (reg import, reg export to verify, "
                "the notice) against 3 reg add %.1f ms: %.2f; medians of %d under Wine\n",
                product / floor, product, floor, q, s, a, least, product / least, restore,
                floorRestore, restore / floorRestore, cycles);
    std::fflush(stdout);
    setSupportDirOverride(QString());
    return 0;
}
