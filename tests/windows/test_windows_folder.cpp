// The Windows release folder and its zip, as built by scripts/windows/build: the layout
// as shipped, the names the host imports, the engine layer's exports, the host's
// resources, Wintun's DLL as released, and no DLL of the folder that needs one the folder
// lacks.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// The slots below inspect a finished release folder and its zip without running any of the shipped
// programs. Small helpers start outside tools or hash a file, and the slots compare the resulting
// text and bytes with expected names, pinned sums and the export list in the source tree. The
// build root and the objdump program are fixed at compile time through macros. Slots share only
// the folder path and walk the disk afresh, so none depends on another having run first.
const QString buildRoot = QStringLiteral(TAMRIK_BUILD_ROOT);
const QString objdump = QStringLiteral(TAMRIK_OBJDUMP);

// Blocks for up to 60 seconds. A program that cannot start, runs too long or exits with a nonzero
// code gives an empty string, so a caller that looks for some text in the result fails. Only
// standard output is returned.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The digest is lowercase hex. A file that cannot be opened gives an empty array, which cannot
// equal a real sum.
QByteArray sha256Of(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// Reads the import table as objdump prints it: "DLL Name: KERNEL32.dll" yields "KERNEL32.dll". The
// spelling is kept as the binary has it, so callers that compare names must settle the case
// themselves.
QStringList imports(const QString& file) {
    static const QRegularExpression name(QStringLiteral("DLL Name: (\\S+)"));
    QStringList out;
    for (auto m = name.globalMatch(run(objdump, {"-p", file})); m.hasNext();)
        out << m.next().captured(1);
    return out;
}

// The DLLs that Windows itself has, which the folder must not carry.
bool isSystemDll(const QString& name) {
    // Entries must be lowercase, because the lookup lowers the name first.
    static const QSet<QString> system = {
        "advapi32.dll", "bcrypt.dll",  "comdlg32.dll", "crypt32.dll",  "d3d11.dll",
        "d3d12.dll",    "d3d9.dll",    "dcomp.dll",    "dnsapi.dll",   "dwmapi.dll",
        "dwrite.dll",   "dxgi.dll",    "gdi32.dll",    "imm32.dll",    "iphlpapi.dll",
        "kernel32.dll", "mpr.dll",     "msvcrt.dll",   "netapi32.dll", "ntdll.dll",
        "ole32.dll",    "oleaut32.dll", "opengl32.dll", "secur32.dll", "setupapi.dll",
        "shcore.dll",   "shell32.dll", "shlwapi.dll",  "user32.dll",   "userenv.dll",
        "uxtheme.dll",  "version.dll", "winmm.dll",    "winspool.drv", "ws2_32.dll",
        "wtsapi32.dll", "authz.dll",   "ncrypt.dll",   "d3dcompiler_47.dll", "dxguid.dll",
        "winhttp.dll",  "wininet.dll", "credui.dll",   "cfgmgr32.dll", "propsys.dll"};
    // API set names are many and versioned, so the prefix stands for them all:
    // "api-ms-win-crt-runtime-l1-1-0.dll" passes without an entry of its own.
    return system.contains(name.toLower()) || name.startsWith("api-ms-", Qt::CaseInsensitive);
}

} // namespace

class TestWindowsFolder : public QObject {
    Q_OBJECT

    QString folder = buildRoot + "/windows-folder/Tamrik";

private slots:
    void zipHoldsTheFolder() {
        const QString listing = run(QStringLiteral(CMAKE_COMMAND),
                                    {"-E", "tar", "tf", buildRoot + "/tamrik-windows.zip"});
        QVERIFY2(!listing.isEmpty(), "no tamrik-windows.zip: scripts/windows/build makes it");
        // Compared as sorted lists, not sets, so an entry stored twice in the zip also fails.
        QStringList inZip = listing.split('\n', Qt::SkipEmptyParts);
        QStringList onDisk;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        // The zip has the folder itself as its top level, hence the prefix on each relative path.
        while (it.hasNext())
            onDisk << "Tamrik/" + QDir(folder).relativeFilePath(it.next());
        // Archives may list directories, with a trailing slash; the walk of the disk yields files
        // alone.
        inZip.removeIf([](const QString& e) { return e.endsWith('/'); });
        inZip.sort();
        onDisk.sort();
        QCOMPARE(inZip, onDisk);
    }

    void layoutAsShipped_data() {
        QTest::addColumn<QString>("path");
        // One row per path, so a missing file is reported by name and the remaining rows still
        // run.
        for (const char* path :
             {"tamrik.exe", "tamrik_engine.dll", "url_launcher_plugin.dll", "xray.exe",
              "wintun.dll", "LICENSE-wintun.txt", "data/app.so", "qt.conf", "platforms/qwindows.dll",
              "tls/qschannelbackend.dll", "qml/QtQuick/Controls/Material/qmldir",
              "qml/QtQuick/Layouts/qmldir", "qml/QtQuick/Shapes/qmldir", "libstdc++-6.dll",
              "libgcc_s_seh-1.dll", "libwinpthread-1.dll", "Qt6Quick.dll", "libqt6keychain.dll",
              "qml/Qt/labs/platform/qmldir", "Qt6LabsPlatform.dll",
              "networkinformation/qnetworklistmanager.dll"})
            QTest::addRow("%s", path) << QString::fromLatin1(path);
    }
    void layoutAsShipped() {
        QFETCH(QString, path);
        QVERIFY2(QFile::exists(folder + "/" + path), qPrintable(path));
    }

    void nothingOutOfPlace() {
        // No import libraries, no lib-prefixed copies of our own, no Linux runner.
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = QDir(folder).relativeFilePath(it.next());
            // Tested on the relative path, since the build root's own path could contain these
            // words. The two directory prefixes match at the top level only.
            QVERIFY2(!rel.endsWith(".a") && !rel.startsWith("lib/") && !rel.startsWith("bin/"),
                     qPrintable(rel));
            QVERIFY2(!rel.contains("libtamrik") && !rel.contains("libapp"), qPrintable(rel));
        }
        QVERIFY(run("file", {folder + "/tamrik.exe"}).contains("PE32+ executable (GUI)"));
        // Despite its suffix, app.so has to be a Windows DLL.
        QVERIFY(run("file", {folder + "/data/app.so"}).contains("PE32+ executable (DLL)"));
        // The engine itself, no launcher in front of it.
        QVERIFY(run("file", {folder + "/xray.exe"}).contains("PE32+ executable (console) x86-64"));
    }

    // Wintun's DLL and licence are the released files, byte for byte (the sums the source
    // tree pins), and the DLL's Authenticode signature verifies as WireGuard LLC's.
    void wintunAsReleased() {
        QFile pins(QStringLiteral(TAMRIK_SOURCE_DIR "/tunnel-engine/wintun.sha256"));
        QVERIFY(pins.open(QIODevice::ReadOnly));
        int pinned = 0;
        for (const QByteArray& line : pins.readAll().split('\n')) {
            // Collapsing whitespace turns "sum  name" into exactly two fields, sum first; a blank
            // line gives one field and is skipped.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() != 2)
                continue;
            ++pinned;
            QCOMPARE(sha256Of(folder + "/" + QString::fromUtf8(fields[1])), fields[0]);
        }
        // Without this count an empty pin file would pass, as the loop would compare nothing.
        QCOMPARE(pinned, 2);
        QProcess verify;
        // Started directly instead of through run(), which drops the output on failure; here the
        // report is needed for the failure message.
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start("osslsigncode", {"verify", "-ignore-crl", "-in", folder + "/wintun.dll"});
        QVERIFY2(verify.waitForFinished(60000), "osslsigncode (scripts/setup installs it)");
        const QString report = QString::fromUtf8(verify.readAll());
        // Multiline mode makes the anchors match at line ends, so the word must stand alone on a
        // line.
        QVERIFY2(verify.exitCode() == 0 && report.contains(QRegularExpression("^Succeeded$",
                                                          QRegularExpression::MultilineOption)),
                 qPrintable(report));
        const auto signer = QRegularExpression("Signer's certificate:\\s*-+\\s*Signer #0:\\s*"
                                               "Subject: (\\S[^\\n]*)")
                                .match(report);
        QVERIFY2(signer.hasMatch(), qPrintable(report));
        // Only the end of the subject is fixed; the fields before it may vary.
        QVERIFY2(signer.captured(1).endsWith("/O=WireGuard LLC/CN=WireGuard LLC"),
                 qPrintable(signer.captured(1)));
        QVERIFY(run("file", {folder + "/wintun.dll"}).contains("PE32+ executable (DLL)"));
        QVERIFY(run("file", {folder + "/wintun.dll"}).contains("x86-64"));
    }

    void hostImportsTheEngineLayerByItsName() {
        const QStringList host = imports(folder + "/tamrik.exe");
        QVERIFY2(host.contains("tamrik_engine.dll"), qPrintable(host.join(' ')));
        QVERIFY(host.contains("url_launcher_plugin.dll"));
        const QString dump = run(objdump, {"-p", folder + "/tamrik_engine.dll"});
        QFile def(QStringLiteral(TAMRIK_SOURCE_DIR "/engine/tamrik_engine.def"));
        QVERIFY(def.open(QIODevice::ReadOnly));
        int exported = 0;
        for (const QByteArray& raw : def.readAll().split('\n')) {
            const QByteArray line = raw.trimmed();
            // Passes over the definition file's other lines, leaving the exported names.
            if (!line.startsWith("Tamrik"))
                continue;
            ++exported;
            // The bracket and the word boundary pin both ends of the name: "TamrikStart" is not
            // satisfied by an export called "TamrikStartAll".
            QVERIFY2(QRegularExpression("\\] " + QString::fromLatin1(line) + "\\b")
                         .match(dump)
                         .hasMatch(),
                     line.constData());
        }
        QVERIFY(exported > 10);
        // This is the name recorded inside the DLL, which can differ from its file name.
        QVERIFY(QRegularExpression("Name\\s+\\S+ tamrik_engine\\.dll").match(dump).hasMatch());
    }

    void hostCarriesItsResources() {
        const QString dump = run(objdump, {"-x", folder + "/tamrik.exe"});
        QVERIFY(dump.contains(".rsrc"));
        QFile exe(folder + "/tamrik.exe");
        QVERIFY(exe.open(QIODevice::ReadOnly));
        const QByteArray bytes = exe.readAll();
        // Version resources hold UTF-16 text, two bytes per unit, so "OK" becomes four bytes. The
        // byte array copies them before the local string goes away. The manifest words above are
        // searched as plain bytes.
        const auto wide = [](const char* s) {
            const QString text = QString::fromLatin1(s);
            return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        };
        QVERIFY(bytes.contains("highestAvailable"));
        QVERIFY(bytes.contains("PerMonitorV2"));
        QVERIFY(bytes.contains(wide("ProductName")));
        // The version is spelled out here and has to change together with the host's.
        QVERIFY(bytes.contains(wide("0.1.0+47")));
        QVERIFY(bytes.contains(wide("OriginalFilename")));
    }

    // Every program and library of the folder is shipped without its symbols and debug
    // sections (the mingw runtime's libstdc++ alone is 23 MB with them).
    void binariesAreStripped() {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        int seen = 0;
        while (it.hasNext()) {
            const QString f = it.next();
            if (!f.endsWith(".dll") && !f.endsWith(".exe") && !f.endsWith("/app.so"))
                continue;
            ++seen;
            const QString headers = run(objdump, {"-h", f});
            QVERIFY2(!headers.contains(".debug_"), qPrintable(QDir(folder).relativeFilePath(f)));
            QVERIFY2(!run("file", {f}).contains("not stripped"),
                     qPrintable(QDir(folder).relativeFilePath(f)));
        }
        // Guards against an empty or missing folder, where the loop would check nothing.
        QVERIFY(seen > 0);
        QVERIFY(QFileInfo(folder + "/libstdc++-6.dll").size() < 4 * 1024 * 1024);
    }

    // Every DLL that something in the folder imports is in the folder or is Windows' own.
    void everyImportIsThere() {
        QSet<QString> present;
        QStringList binaries;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.endsWith(".dll") || f.endsWith(".exe") || f.endsWith("/app.so"))
                binaries << f;
            // Only top-level files count as present: a plugin in a subfolder, such as
            // platforms/qwindows.dll, relies on DLLs beside the program.
            if (QFileInfo(f).dir() == QDir(folder))
                present.insert(QFileInfo(f).fileName().toLower());
        }
        // A second pass, because a binary met early may import a DLL the walk reaches later.
        for (const QString& binary : binaries) {
            for (const QString& dll : imports(binary))
                QVERIFY2(present.contains(dll.toLower()) || isSystemDll(dll),
                         qPrintable(QDir(folder).relativeFilePath(binary) + " needs " + dll));
        }
    }
};

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestWindowsFolder)
#include "test_windows_folder.moc"
