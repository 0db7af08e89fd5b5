/*
 * Checks that no resource path is given different contents by the programs' resource lists. The
 * lists are gathered from the source and build trees, each is parsed, and a digest of every file
 * it names is stored under the full resource path. A path whose digests differ is reported with
 * the lists and files behind it, while one given several times with the same bytes passes.
 */
#include "testmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// One file given for a resource path. Only the digest is compared; the list and the file name
// serve the report.
struct Entry
{
    QString list;
    QString file;
    QByteArray digest;
};

// The resource lists of the programs: those of their sources and those the build writes.
QStringList resourceLists()
{
    QStringList lists;
    for (const QString& root : {QStringLiteral(NUVV_SOURCE_DIR), QStringLiteral(NUVV_BINARY_DIR)}) {
        for (const char* folder : {"nuvv_gui", "libraries", "monitor"}) {
            QDirIterator it(QDir(root).filePath(QLatin1String(folder)), {QStringLiteral("*.qrc")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                lists << it.next();
        }
    }
    return lists;
}

// Adds the entries of one list under their resource paths; false, with the reason, when
// the list cannot be read or names a missing file.
bool readList(const QString& path, QHash<QString, QList<Entry>>* entries, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // The names in a list are relative to the folder of the list, not to the working directory.
    const QDir folder = QFileInfo(path).absoluteDir();
    QXmlStreamReader xml(&file);
    QString prefix;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("qresource")) {
            prefix = xml.attributes().value(QLatin1String("prefix")).toString();
        } else if (xml.name() == QLatin1String("file")) {
            // Read before readElementText(), which moves the reader on to the end tag, where the
            // attributes are gone.
            const QString alias = xml.attributes().value(QLatin1String("alias")).toString();
            const QString name = xml.readElementText().trimmed();
            QFile picture(folder.filePath(name));
            if (!picture.open(QIODevice::ReadOnly)) {
                *error = path + QStringLiteral(" names a missing file: ") + name;
                return false;
            }
            // An alias replaces the whole name. With prefix "icons" and name "a/b.png" the path is
            // "/icons/a/b.png", with alias "b.png" it is "/icons/b.png". cleanPath() folds the
            // doubled slash that an empty prefix or one with its own slash leaves.
            const QString resource =
                QDir::cleanPath(QLatin1Char('/') + prefix + QLatin1Char('/') + (alias.isEmpty() ? name : alias));
            (*entries)[resource].append(
                {path, picture.fileName(), QCryptographicHash::hash(picture.readAll(), QCryptographicHash::Sha256)});
        }
    }
    // Malformed XML also ends the loop above, so only this check tells it from a list read to its
    // end.
    if (xml.hasError()) {
        *error = path + QStringLiteral(": ") + xml.errorString();
        return false;
    }
    return true;
}

} // namespace

class TestResourcePaths : public QObject
{
    Q_OBJECT

private slots:
    // Two lists that give one path different bytes leave the picture to the order in
    // which the libraries register them.
    void everyPathHasOneContent()
    {
        const QStringList lists = resourceLists();
        // Folders that do not exist yield no lists; without this floor the test would pass with
        // nothing compared.
        QVERIFY(lists.size() > 20);
        QHash<QString, QList<Entry>> entries;
        for (const QString& list : lists) {
            QString error;
            QVERIFY2(readList(list, &entries, &error), qPrintable(error));
        }
        QStringList conflicts;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const QList<Entry>& given = it.value();
            // Comparing with the first entry is enough: if all equal it, they equal each other.
            // The list has at least one entry, as paths are added only together with one.
            const bool differ = std::any_of(given.cbegin(), given.cend(), [&given](const Entry& entry) {
                return entry.digest != given.first().digest;
            });
            if (!differ)
                continue;
            QStringList sources;
            for (const Entry& entry : given)
                sources << entry.list + QStringLiteral(" -> ") + entry.file;
            conflicts << it.key() + QStringLiteral(":\n  ") + sources.join(QStringLiteral("\n  "));
        }
        // The hash has no fixed order; sorting keeps the report the same from run to run.
        conflicts.sort();
        QVERIFY2(conflicts.isEmpty(), qPrintable(conflicts.join(QLatin1Char('\n'))));
    }
};

NUVV_TEST_GUILESS_MAIN(TestResourcePaths)
#include "tst_resourcepaths.moc"
