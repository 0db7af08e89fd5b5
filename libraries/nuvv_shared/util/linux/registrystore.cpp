/*
 * Maps registry-style key paths to ini files: a path is split at its first backslash, the root
 * picks the file, and the rest becomes the group that QSettings reads or writes. Each read or
 * write opens its own QSettings, so the store itself holds nothing but the two file names. Where
 * no file serves the root, reads give an invalid QVariant and writes give false.
 */
#include "util/linux/registrystore.h"

#include "util/programnames.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

const QLatin1String kCurrentUser("HKEY_CURRENT_USER");
const QLatin1String kLocalMachine("HKEY_LOCAL_MACHINE");
const QLatin1String kClassesRoot("HKEY_CLASSES_ROOT");
const QLatin1String kClassesKey("Software\\Classes");

struct SplitPath
{
    QString root;
    QString key;
};

SplitPath split(const QString& keyPath)
{
    const int separator = keyPath.indexOf(QLatin1Char('\\'));
    // A path without a backslash is a root alone: its empty key makes reads invalid and writes
    // fail.
    if (separator < 0)
        return {keyPath, QString()};
    return {keyPath.left(separator), keyPath.mid(separator + 1)};
}

// The whole key path is one ini group (QSettings escapes its backslashes), so that
// nested keys do not turn into nested groups.
QString settingsKey(const QString& key, const QString& name)
{
    return key + QLatin1Char('/') + name;
}

QVariant readFrom(const QString& file, const QString& key, const QString& name)
{
    if (file.isEmpty() || key.isEmpty())
        return QVariant();
    return QSettings(file, QSettings::IniFormat).value(settingsKey(key, name));
}

} // namespace

RegistryStore::RegistryStore()
    : RegistryStore(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
                        Util::organizationName + QStringLiteral("/registry.ini"),
                    QString())
{
}

RegistryStore::RegistryStore(const QString& userFile, const QString& machineFile)
    : m_userFile(userFile)
    , m_machineFile(machineFile)
{
}

QString RegistryStore::userFile() const
{
    return m_userFile;
}

QString RegistryStore::machineFile() const
{
    return m_machineFile;
}

QVariant RegistryStore::value(const QString& keyPath, const QString& name) const
{
    const SplitPath path = split(keyPath);
    if (path.root == kCurrentUser)
        return readFrom(m_userFile, path.key, name);
    if (path.root == kLocalMachine)
        return readFrom(m_machineFile, path.key, name);
    if (path.root == kClassesRoot && !path.key.isEmpty()) {
        // "HKEY_CLASSES_ROOT\.txt" is looked up as "Software\Classes\.txt"; a valid value in the
        // user's file hides the machine's.
        const QString classesKey = kClassesKey + QLatin1Char('\\') + path.key;
        const QVariant user = readFrom(m_userFile, classesKey, name);
        return user.isValid() ? user : readFrom(m_machineFile, classesKey, name);
    }
    return QVariant();
}

bool RegistryStore::setValue(const QString& keyPath, const QString& name, const QVariant& value) const
{
    const SplitPath path = split(keyPath);
    // Roots other than these two, HKEY_CLASSES_ROOT included, get an empty file name and are
    // refused below.
    const QString file = path.root == kCurrentUser ? m_userFile : path.root == kLocalMachine ? m_machineFile : QString();
    if (file.isEmpty() || path.key.isEmpty())
        return false;
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(settingsKey(path.key, name), value);
    // setValue() changes only memory; the file is written here, so that status() can tell of a
    // failed save.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
