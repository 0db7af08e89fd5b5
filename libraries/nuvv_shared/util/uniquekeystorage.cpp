/*
 * Reads the copies of the machine key, fills in what may be filled in and joins them into one
 * text. uniqueKey() drives the rest: it deciphers all copies before writing anything, creates a
 * key only when no copy exists, and writes the registry and file copies only when both are
 * missing. Because the result contains each copy as it was read, any change to when copies are
 * rewritten changes the identity derived from it.
 */
#include "util/uniquekeystorage.h"

#include "util/clock.h"
#include "util/logging.h"
#include "util/streamcipherencryption.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace {

const QLatin1String kKeyPrefix("ZubbApp");
const QLatin1String kRegistryKey("kjsLqwyc");
const QLatin1String kRegistryValue("yNv3uDNx");
const QLatin1String kMachineClasses("HKEY_LOCAL_MACHINE\\Software\\Classes");
const QLatin1String kUserClasses("HKEY_CURRENT_USER\\Software\\Classes");
const QLatin1String kUniqueKeyRoot("HKEY_CLASSES_ROOT");
const QLatin1String kKeyFile("Microsoft/xQcsKV3F/4mueNWy3");

QString registryPath(const QString& root)
{
    return root + QLatin1Char('\\') + kRegistryKey;
}

} // namespace

UniqueKeyStorage::UniqueKeyStorage()
    : UniqueKeyStorage(RegistryStore(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
{
}

UniqueKeyStorage::UniqueKeyStorage(const RegistryStore& registry, const QString& configFolder)
    : m_registry(registry)
    , m_configFolder(configFolder)
{
}

QByteArray UniqueKeyStorage::uniqueKey(QByteArray* settingsCopy)
{
    QByteArray key = settingsCopy && !settingsCopy->isEmpty() ? decryptKey(*settingsCopy) : QByteArray();
    QByteArray registryCopy = decryptKey(readFromRegistry());
    QByteArray fileCopy = decryptKey(readFromFile());

    // Both outside copies are gone: the settings key is reused if there is one, otherwise a key is
    // created. The local copies are set rather than read back, so this call returns the same key
    // three times.
    if (registryCopy.isEmpty() && fileCopy.isEmpty()) {
        if (key.isEmpty())
            key = createKey();
        registryCopy = key;
        fileCopy = key;
        writeToRegistry(encryptKey(key));
    } else if (registryCopy == fileCopy && key.isEmpty()) {
        // Only the settings were lost, and the outside copies agree, so either can restore the
        // key.
        key = fileCopy;
    }
    // Copies that differ are left as they are: repairing them would change the
    // device identity derived from the result.

    if (settingsCopy && settingsCopy->isEmpty())
        *settingsCopy = encryptKey(key);
    // Key K with copies A and B gives "K-A-B"; a missing part leaves its place empty but keeps the
    // dashes.
    return key + '-' + registryCopy + '-' + fileCopy;
}

QByteArray UniqueKeyStorage::createKey()
{
    const QString time = Clock::nowUtc().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz"));
    const QString text = kKeyPrefix + QLatin1Char('_') + QUuid::createUuid().toString() + QLatin1Char('_') + time;
    // Hex digits contain no "-", so the dashes in the text above cannot be confused with the
    // separators uniqueKey() adds.
    return text.toUtf8().toHex();
}

QByteArray UniqueKeyStorage::encryptKey(const QByteArray& key)
{
    bool ok = false;
    const QByteArray ciphertext =
        StreamCipherEncryption(StreamCipherEncryption::Encrypt, StreamCipherEncryption::BlowfishCbc).encrypt(key, &ok);
    // A created key has 140 hex digits; padding makes that 144 bytes, stored as 288 digits.
    return ok ? ciphertext.toHex() : key;
}

QByteArray UniqueKeyStorage::decryptKey(const QByteArray& stored)
{
    // No copy yet: nothing to decipher, and no failure to report.
    if (stored.isEmpty())
        return QByteArray();
    bool ok = false;
    // fromHex() skips characters that are not hex digits, so a line break at the end of the file
    // does not disturb deciphering.
    const QByteArray key = StreamCipherEncryption(StreamCipherEncryption::Decrypt, StreamCipherEncryption::BlowfishCbc)
                               .decrypt(QByteArray::fromHex(stored), &ok);
    // This also reads a key that encryptKey() had to store as it was: its digits decode to 70
    // bytes (8 for the prefix, 38 for the UUID in braces, 1 and 23 for the time), no multiple of
    // Blowfish's 8-byte block, so deciphering fails and the text comes back.
    return ok ? key : stored;
}

QString UniqueKeyStorage::keyFilePath() const
{
    // An empty path turns off both reading and writing; joining an empty folder would point at the
    // root of the file system.
    return m_configFolder.isEmpty() ? QString() : m_configFolder + QLatin1Char('/') + kKeyFile;
}

QByteArray UniqueKeyStorage::readFromRegistry() const
{
    return m_registry.value(registryPath(kUniqueKeyRoot), kRegistryValue).toByteArray();
}

bool UniqueKeyStorage::writeToRegistryRoot(const QString& root, const QByteArray& stored) const
{
    return m_registry.setValue(registryPath(root), kRegistryValue, stored);
}

void UniqueKeyStorage::writeToRegistry(const QByteArray& stored) const
{
    // The user root is tried only when the machine root refuses the value, and the line is logged
    // only when both do.
    if (!writeToRegistryRoot(kMachineClasses, stored) && !writeToRegistryRoot(kUserClasses, stored))
        qCDebug(lcShared) << "Couldn't write key";

    const QString path = keyFilePath();
    // The key file lies two folders below the configuration folder, and QFile does not create
    // folders.
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(stored);
}

QByteArray UniqueKeyStorage::readFromFile() const
{
    const QString path = keyFilePath();
    if (path.isEmpty())
        return QByteArray();
    QFile file(path);
    // A file that cannot be opened counts as a missing copy.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
