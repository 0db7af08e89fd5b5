#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>

namespace NuvvTest {

// Stands in for the desktop's file manager (org.freedesktop.FileManager1) on the session
// bus of a suite run on a private bus; it takes the name in `publish` and gives it back
// when destroyed.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    ~FakeFileManager() override;

    [[nodiscard]] bool publish();

    QList<QStringList> shown;
    QStringList startupIds;

signals:
    void called();

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId);

private:
    bool m_published = false;
};

} // namespace NuvvTest
