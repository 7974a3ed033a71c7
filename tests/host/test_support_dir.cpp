// The application-support folder: the names from the version block made fit for a
// folder, and the fallbacks when one is missing.
#include "base/support_dir.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace tamrik;

// Feeds triples of company, product and executable names to supportDirFor under the fixed root "R"
// and compares the resulting path as text. A second test takes a real path through
// setSupportDirOverride and supportDir and looks for the folder on the disk. The table rows are
// fetched by column name, so the names in rule_data and rule have to agree.
class TestSupportDir : public QObject {
    Q_OBJECT

private slots:
    void rule_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("folder");
        QTest::newRow("both names") << "Tamrik LLC"
                                    << "Tamrik"
                                    << "tamrik.exe"
                                    << "R/Tamrik LLC/Tamrik";
        // One underscore stands for each forbidden character, and neighbours are not merged:
        // "<b>:c" turns into "_b__c", with two for ">:".
        QTest::newRow("forbidden characters") << "A<b>:c\"d"
                                              << "e/f\\g|h?i*j"
                                              << "tamrik.exe"
                                              << "R/A_b__c_d/e_f_g_h_i_j";
        // QChar(1) is joined on separately because in "\x01d" the d would be read as one more hex
        // digit.
        QTest::newRow("control characters") << "a\tb" << QString("c") + QChar(1) + "d"
                                            << "t.exe"
                                            << "R/a_b/c_d";
        // Dots and spaces are trimmed as one mixed run, and the no-break space counts as a space;
        // if it stayed, it would shield the three dots before it.
        QTest::newRow("trailing space and dots") << "Co. . "
                                                 << "Tamrik...\u00a0"
                                                 << "t.exe"
                                                 << "R/Co/Tamrik";
        QTest::newRow("leading and inner dots stay") << " .Co"
                                                     << "Tam.rik"
                                                     << "t.exe"
                                                     << "R/ .Co/Tam.rik";
        QTest::newRow("Cyrillic stays") << "Тамрик ООО"
                                        << "Тамрик"
                                        << "t.exe"
                                        << "R/Тамрик ООО/Тамрик";
        QTest::newRow("no company") << ""
                                    << "Tamrik"
                                    << "tamrik.exe"
                                    << "R/Tamrik";
        // A company that trims to nothing loses its whole level, just like an empty one; no empty
        // part is left in the path.
        QTest::newRow("company of dots only") << " . ."
                                              << "Tamrik"
                                              << "tamrik.exe"
                                              << "R/Tamrik";
        QTest::newRow("no product") << "Co"
                                    << ""
                                    << "tamrik.exe"
                                    << "R/Co/tamrik";
        QTest::newRow("product of dots only") << "Co"
                                              << "..."
                                              << "tamrik.exe"
                                              << "R/Co/tamrik";
        // Only the last extension is cut off: "my.app.exe" gives "my.app", not "my".
        QTest::newRow("executable with dots") << ""
                                              << ""
                                              << "my.app.exe"
                                              << "R/my.app";
        QTest::newRow("executable without extension") << ""
                                                      << ""
                                                      << "tamrik"
                                                      << "R/tamrik";
    }
    void rule() {
        QFETCH(QString, company);
        QFETCH(QString, product);
        QFETCH(QString, executable);
        QFETCH(QString, folder);
        QCOMPARE(supportDirFor("R", company, product, executable), folder);
    }

    // QTemporaryDir makes only its own folder, so a, b and c are all missing at the start.
    void createdWithMissingParents() {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath("a/b/c");
        setSupportDirOverride(dir);
        QCOMPARE(supportDir(), QDir::toNativeSeparators(dir));
        QVERIFY(QDir(dir).exists());
        // The override outlives this method, so it is reset before tmp is destroyed and takes the
        // folder with it.
        setSupportDirOverride({});
    }
};

QTEST_GUILESS_MAIN(TestSupportDir)
#include "test_support_dir.moc"
