#pragma once

#include "nuvv/types.h"

#include <QList>
#include <QMap>
#include <QMenuBar>
#include <QPointer>

class PresenceMenu;
class QAction;
class QActionGroup;
class QMenu;

// The menu bar of the main window: the account's web pages, the online status, sign-out,
// close and quit, the contact entries, the interface language, the settings and help.
// It decides nothing about the session; most entries become signals for its window.
class MenuBar : public QMenuBar
{
    Q_OBJECT

public:
    static const QString defaultLanguagesFile;

    // A language the languages file lists; shown only when its translation is installed.
    struct Language
    {
        QString code;
        QString name;
        QString file;
        bool visible = false;
    };

    explicit MenuBar(QWidget* parent = nullptr, const QString& languagesFile = defaultLanguagesFile);
    ~MenuBar() override;

    QList<Language> languages() const { return m_languages; }
    QMenu* languageMenu() const { return m_languageMenu; }
    QAction* languageAction(const QString& code) const { return m_languageActions.value(code); }
    QAction* settingsAction() const { return m_settingsAction; }

signals:
    void settingsClicked();
    void languageChanged(const QString& language);
    void viewBlockedContactsClicked();
    void closeClicked();
    void logoutClicked();
    void currentPresenceChanged(nuvv::STATUS_SHOW_TYPE presence);
    void dockRosterButtonToggled(bool checked);
    void closeByLanguageChange();
    void quitClicked();

public slots:
    void setActionsEnabled(bool enabled);
    // Nothing is checked or unchecked for a code without an entry.
    void setCurrentLanguage(const QString& language);
    void setContactsMenuVisible(bool visible);
    void setCurrentPresence(nuvv::STATUS_SHOW_TYPE presence);
    // Every entry except the always-available ones.
    void setMenuBarActionsEnabled(bool enabled);
    void setRosterActionsVisible(bool visible);
    void setUpdateActionsEnabled(bool enabled);
    void setAltColorsForDockRosterButton(bool alt);
    // The login wizard uses the settings entry for the proxy settings.
    void changeSettingsText();

private slots:
    void visitWebsiteTriggered();
    void releaseNotesTriggered();
    void openLogsFolderTriggered();
    void inviteFriendTriggered();
    void myAccountClicked();
    void buyCreditClicked();
    void donateOrCashoutClicked();
    void checkLanguageMenuVisible();

private:
    void loadLanguagesFromFile(const QString& languagesFile);
    QAction* addEntry(QMenu* menu, const QString& text, bool sessionOnly, bool alwaysAvailable);
    void createApplicationMenu();
    void createContactsMenu();
    void createToolsMenu();
    void createHelpMenu();

    QMenu* m_contactsMenu = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QMenu* m_languageMenu = nullptr;
    PresenceMenu* m_presenceMenu = nullptr;
    QActionGroup* m_languageGroup = nullptr;
    QActionGroup* m_sessionGroup = nullptr;
    QList<QPointer<QAction>> m_alwaysAvailable;
    QAction* m_aboutAction = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_quitAction = nullptr;
    QAction* m_checkForUpdatesAction = nullptr;
    QAction* m_editionAction = nullptr;
    QMap<QString, QAction*> m_languageActions;
    QList<Language> m_languages;
};
