/*
 * Checks the built splashlet DLLs from the outside, by reading what objdump and wrestool print
 * about them. The header tests run once per architecture, while the calling-convention and
 * resource tests look only at the 32-bit file. Resource bytes extracted by wrestool go through
 * DialogTemplate::parse before their fields are compared. The helpers only warn when a tool yields
 * nothing, and leave it to the calling test to fail on the empty result.
 */
#include "dialogtemplate.h"
#include "support/splashlet/crosstools.h"
#include "testmain.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using namespace SplashletTest;

namespace {

const QString i686 = QStringLiteral("i686-w64-mingw32");
const QString x86_64 = QStringLiteral("x86_64-w64-mingw32");

// The triplet doubles as the tool prefix, so i686 gives i686-w64-mingw32-objdump, one of the
// commands initTestCase looks for.
QString objdump(const QString& triplet)
{
    return triplet + QStringLiteral("-objdump");
}

// DLL names are case-insensitive on Windows, so KERNEL32.dll and kernel32.dll must count as one.
QSet<QString> lowerSet(const QStringList& names)
{
    QSet<QString> set;
    for (const QString& name : names)
        set.insert(name.toLower());
    return set;
}

// Returns the first capture group of each match, in text order and with duplicates kept; the
// pattern therefore needs at least one group.
QStringList captures(const QString& text, const QRegularExpression& pattern)
{
    QStringList found;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured(1));
    return found;
}

// Shared by the _data slots, which Qt Test runs before the test of the same name. The format
// column holds the name objdump prints for that kind of file.
void addArchitectures()
{
    QTest::addColumn<QString>("triplet");
    QTest::addColumn<QString>("format");
    QTest::newRow("32-bit, the installer's form") << i686 << QStringLiteral("pei-i386");
    QTest::newRow("64-bit, loaded under wine64") << x86_64 << QStringLiteral("pei-x86-64");
}

} // namespace

class TestSplashletBinaries : public QObject
{
    Q_OBJECT

private:
    // Returns objdump's dump of the PE headers, including the import and export tables. On failure
    // the text is empty, and each caller's first check on it then fails.
    QString headers(const QString& triplet)
    {
        QString error;
        const QString text = QString::fromLocal8Bit(run(objdump(triplet), {"-p", pluginPath(triplet)}, &error));
        if (text.isEmpty())
            qWarning("%s", qPrintable(error));
        return text;
    }

    // Extracts one dialog from the 32-bit DLL and parses it; resource type 5 is a dialog. If
    // extraction or parsing fails, the result is a default template, whose zero exStyle matches
    // neither row of dialogTemplate.
    DialogTemplate dialog(int id)
    {
        QString error;
        const QByteArray raw = run(QStringLiteral("wrestool"),
                                   {"-x", "--raw", "-t", "5", "-n", QString::number(id), pluginPath(i686)}, &error);
        if (raw.isEmpty()) {
            qWarning("%s", qPrintable(error));
            return {};
        }
        const DialogTemplate parsed = DialogTemplate::parse(raw, &error);
        if (!error.isEmpty())
            qWarning("dialog %d: %s", id, qPrintable(error));
        return parsed;
    }

private slots:
    void initTestCase()
    {
        const QString missing = missingPackage({
            {QStringLiteral("i686-w64-mingw32-g++-win32"), QStringLiteral("g++-mingw-w64-i686-win32")},
            {QStringLiteral("i686-w64-mingw32-objdump"), QStringLiteral("binutils-mingw-w64-i686")},
            {QStringLiteral("x86_64-w64-mingw32-g++-win32"), QStringLiteral("g++-mingw-w64-x86-64-win32")},
            {QStringLiteral("x86_64-w64-mingw32-objdump"), QStringLiteral("binutils-mingw-w64-x86-64")},
            {QStringLiteral("wrestool"), QStringLiteral("icoutils")},
        });
        // A skip in initTestCase skips the whole suite, so a machine without the cross tools
        // reports no failure.
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the package %1 is not installed").arg(missing)));
        for (const QString& triplet : {i686, x86_64}) {
            // A DLL that was not built is a failure, not a skip: by now the tools are known to be
            // present.
            QVERIFY2(QFileInfo::exists(pluginPath(triplet)),
                     qPrintable(pluginPath(triplet) + QStringLiteral(" is missing: the test splashlet_build makes it")));
        }
    }

    void isADllOfItsArchitecture_data() { addArchitectures(); }
    void isADllOfItsArchitecture()
    {
        QFETCH(QString, triplet);
        QFETCH(QString, format);
        const QString text = headers(triplet);
        // The newline ends the match, so a longer format name that merely starts with the expected
        // one is not accepted.
        QVERIFY(text.contains(QStringLiteral("file format ") + format + QLatin1Char('\n')));
        // IMAGE_FILE_DLL in the characteristics.
        QVERIFY(QRegularExpression(QStringLiteral("^Characteristics 0x[0-9a-f]+\\n(\\t.*\\n)*\\tDLL\\n"),
                                   QRegularExpression::MultilineOption)
                    .match(text)
                    .hasMatch());
    }

    void exportsExactlyShowAndDestroy_data() { addArchitectures(); }
    void exportsExactlyShowAndDestroy()
    {
        QFETCH(QString, triplet);
        const QString text = headers(triplet);
        const int table = text.indexOf(QStringLiteral("[Ordinal/Name Pointer] Table"));
        QVERIFY(table >= 0);
        // Cuts the dump from the table's heading to the next blank line, so that bracketed entries
        // of other tables are not taken for exports.
        const QString names = text.mid(table, text.indexOf(QStringLiteral("\n\n"), table) - table);
        // A line such as "\t[   0] Show" yields "Show".
        QStringList exported = captures(names, QRegularExpression(QStringLiteral("\\t\\[ *\\d+\\] (\\S+)")));
        // Sorting keeps the comparison independent of the order in the table.
        exported.sort();
        // Undecorated: no leading underscore, no @<bytes> of a callee-cleans function.
        QCOMPARE(exported, QStringList({"Destroy", "Show"}));
        // No export by ordinal only.
        QVERIFY(text.contains(QStringLiteral("Export Address Table \t\t00000002")));
    }

    void importsOnlySystemDlls_data() { addArchitectures(); }
    void importsOnlySystemDlls()
    {
        QFETCH(QString, triplet);
        const QStringList imported = captures(headers(triplet), QRegularExpression(QStringLiteral("DLL Name: (\\S+)")));
        // An empty set is contained in any other, so without this check a failed objdump run would
        // pass the test below.
        QVERIFY(!imported.isEmpty());
        // A C++ runtime linked dynamically would add libstdc++-6, libgcc_s or libwinpthread.
        const QSet<QString> allowed{"kernel32.dll", "user32.dll", "comctl32.dll", "msvcrt.dll"};
        // This is a subset test: an allowed DLL need not be imported, but one outside the list
        // fails and the message shows all the imports.
        QVERIFY2(allowed.contains(lowerSet(imported)), qPrintable(imported.join(QLatin1String(", "))));
    }

    // The installer's calls clean up their own arguments: a 32-bit export that popped them
    // (ret $n) would unbalance its stack.
    void exportsLeaveTheArgumentsToTheCaller()
    {
        const QString text = headers(i686);
        const auto base = QRegularExpression(QStringLiteral("ImageBase\\s+([0-9a-f]+)")).match(text);
        QVERIFY(base.hasMatch());
        const quint64 imageBase = base.captured(1).toULongLong(nullptr, 16);
        // Takes the export addresses from the address table. They are relative to the image base,
        // while objdump's address options expect absolute ones.
        const QStringList addresses =
            captures(text, QRegularExpression(QStringLiteral("\\+base\\[ *\\d+\\] ([0-9a-f]+) Export RVA")));
        QCOMPARE(addresses.size(), 2);
        for (const QString& rva : addresses) {
            // For example, a base of 0x10000000 and an RVA of 1230 give 0x10001230.
            const quint64 start = imageBase + rva.toULongLong(nullptr, 16);
            QString error;
            // The 0x400-byte window can run past the function into its neighbours, so the output
            // is cut at the next symbol below.
            const QString code = QString::fromLocal8Bit(
                run(objdump(i686),
                    {"-d", "--start-address=0x" + QString::number(start, 16),
                     "--stop-address=0x" + QString::number(start + 0x400, 16), pluginPath(i686)},
                    &error));
            QVERIFY2(!code.isEmpty(), qPrintable(error));
            // The function's body: up to the next symbol.
            const int first = code.indexOf(QStringLiteral(">:\n"));
            QVERIFY(first >= 0);
            // The search resumes after the three characters of the first label's ending, or it
            // would find the same label again. With no further label, next is -1 and the body runs
            // to the end of the output.
            const int next = code.indexOf(QStringLiteral(">:\n"), first + 3);
            const QString body = code.mid(first, next < 0 ? -1 : next - first);
            // Requiring a plain ret first matters: if the window held no return at all, the check
            // for "ret $n" would pass without proving anything.
            QVERIFY2(body.contains(QRegularExpression(QStringLiteral("\\tret\\s*\\n"))), qPrintable(body));
            QVERIFY2(!body.contains(QRegularExpression(QStringLiteral("\\tret\\s+\\$"))), qPrintable(body));
        }
    }

    void holdsBothBannerDialogsInEnglish()
    {
        QString error;
        const QString list = QString::fromLocal8Bit(run(QStringLiteral("wrestool"), {"-l", pluginPath(i686)}, &error));
        QVERIFY2(!list.isEmpty(), qPrintable(error));
        QStringList dialogs;
        // Each match becomes name/language, such as "101/1033", where 1033 is US English.
        auto it = QRegularExpression(QStringLiteral("--type=5 --name=(\\d+) --language=(\\d+)")).globalMatch(list);
        while (it.hasNext()) {
            const auto match = it.next();
            dialogs.append(match.captured(1) + QLatin1Char('/') + match.captured(2));
        }
        dialogs.sort();
        // The whole list is compared, so an extra dialog or a second language version fails too.
        QCOMPARE(dialogs, QStringList({"101/1033", "102/1033"}));
    }

    void dialogTemplate_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<quint32>("exStyle");
        // The two styles differ only in 0x00400000, WS_EX_LAYOUTRTL; everything else in the
        // dialogs is expected to be identical.
        QTest::newRow("101, left to right") << 101 << 0x00040008u;
        QTest::newRow("102, right to left") << 102 << 0x00440008u;
    }
    void dialogTemplate()
    {
        QFETCH(int, id);
        QFETCH(quint32, exStyle);
        const DialogTemplate banner = dialog(id);
        QCOMPARE(banner.exStyle, exStyle);
        // This style includes the 0x40 bit (0xC8 = 0x80 + 0x40 + 0x08), without which parse would
        // leave the font fields checked below at their defaults.
        QCOMPARE(banner.style, 0x00CA00C8u);
        QCOMPARE(QList<int>({banner.x, banner.y, banner.width, banner.height}), QList<int>({0, 0, 309, 28}));
        QCOMPARE(banner.caption, QStringLiteral("Dialog"));
        QCOMPARE(banner.pointSize, quint16(8));
        QCOMPARE(banner.weight, quint16(400));
        QCOMPARE(banner.italic, quint8(0));
        QCOMPARE(banner.charset, quint8(1));
        QCOMPARE(banner.font, QStringLiteral("MS Shell Dlg"));

        // Must come before the at() calls, which require a valid index; a failed QCOMPARE leaves
        // the function.
        QCOMPARE(banner.items.size(), 2);
        const DialogItem& progress = banner.items.at(0);
        QCOMPARE(progress.id, 1005u);
        // Window classes are matched without regard to case; the resource compiler stores them upper case.
        QCOMPARE(progress.className.toLower(), QStringLiteral("msctls_progress32"));
        QCOMPARE(progress.text, QString());
        // A visible child window with the marquee style, 0x08.
        QCOMPARE(progress.style, 0x50000008u);
        QCOMPARE(progress.exStyle, 0u);
        QCOMPARE(QList<int>({progress.x, progress.y, progress.width, progress.height}), QList<int>({7, 7, 295, 14}));

        const DialogItem& cancel = banner.items.at(1);
        QCOMPARE(cancel.id, 2u);
        QCOMPARE(cancel.className.toLower(), QStringLiteral("button"));
        QCOMPARE(cancel.text, QStringLiteral("&Cancel"));
        // Child, disabled and tab stop, but without WS_VISIBLE (0x10000000), so the button starts
        // hidden.
        QCOMPARE(cancel.style, 0x48010000u);
        QCOMPARE(cancel.exStyle, 0u);
        // The button lies over the bar's right end: 248 + 54 and 7 + 295 both give 302.
        QCOMPARE(QList<int>({cancel.x, cancel.y, cancel.width, cancel.height}), QList<int>({248, 7, 54, 14}));
    }
};

NUVV_TEST_GUILESS_MAIN(TestSplashletBinaries)
#include "tst_splashletbinaries.moc"
