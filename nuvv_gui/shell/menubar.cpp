/*
 * Builds four menus in the constructor and later only switches, checks or renames their entries.
 * Clicks go out as signals, open web pages or local files, or call the Application instance. Two
 * collections filled while the menus are made steer the entries afterwards: m_sessionGroup holds
 * those shown and hidden together by setRosterActionsVisible(), m_alwaysAvailable those that
 * setMenuBarActionsEnabled() leaves alone. The languages come from a JSON file read before the
 * menus are made, and their translation files are looked for again whenever the Tools menu opens.
 */
#include "shell/menubar.h"

#include "factory.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "shell/application.h"
#include "shell/presencemenu.h"
#include "util/apppath.h"
#include "util/logging.h"
#include "util/desktoplinks.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QUrl>

const QString MenuBar::defaultLanguagesFile = QStringLiteral(":/nuvv_gui/widgets/resources/languages.json");

namespace {

void openWebPage(SessionManager::WebPage page)
{
    // Any of these can be absent, and the click then does nothing.
    const Factory* factory = Factory::instance();
    if (!factory || !factory->sessionManager() || !factory->settings())
        return;
    factory->sessionManager()->openWebPage(page, factory->settings()->language());
}

QString interfaceLanguage()
{
    const Factory* factory = Factory::instance();
    return factory && factory->settings() ? factory->settings()->language() : QStringLiteral("en");
}

// Takes both the list's own flag and the translation file on disk. The disk is asked on every
// call, so the answer can change while the client runs.
bool isInstalled(const MenuBar::Language& language)
{
    return language.visible && QFile::exists(language.file);
}

} // namespace

MenuBar::MenuBar(QWidget* parent, const QString& languagesFile)
    : QMenuBar(parent)
{
    // A right click is neither answered here nor passed on to the parent widget.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAutoFillBackground(true);
    setContentsMargins(0, 0, 0, 0);
    setMinimumHeight(19);

    // Must come before createToolsMenu(), which makes one action per loaded language.
    loadLanguagesFromFile(languagesFile);

    m_sessionGroup = new QActionGroup(this);
    // The group serves to show and hide its actions together; checking one must not uncheck
    // another.
    m_sessionGroup->setExclusive(false);
    // About, Settings and Quit are made ahead of the menus because the create methods below add
    // them. They are children of the bar and not of the menu that shows them.
    m_aboutAction = new QAction(tr("About %1").arg(QCoreApplication::applicationName()), this);
    m_aboutAction->setMenuRole(QAction::AboutRole);
    connect(m_aboutAction, &QAction::triggered, this, [] {
        if (Application* app = Application::instance())
            app->showAbout();
    });
    m_settingsAction = new QAction(tr("Settings..."), this);
    m_settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // The shortcut works from any window of the application, not just the one that holds this bar.
    m_settingsAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_settingsAction, &QAction::triggered, this, &MenuBar::settingsClicked);
    m_quitAction = new QAction(tr("&Quit"), this);
    m_quitAction->setMenuRole(QAction::QuitRole);
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quitAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(m_quitAction, &QAction::triggered, this, &MenuBar::quitClicked);

    createApplicationMenu();
    createContactsMenu();
    createToolsMenu();
    createHelpMenu();
    // Needs the language submenu and its actions, so it follows createToolsMenu().
    checkLanguageMenuVisible();
}

MenuBar::~MenuBar() = default;

// The two flags are independent. Sign Out has both: it goes away with the session entries, but is
// never greyed by setMenuBarActionsEnabled(). Blocked Contacts has neither: it stays visible and
// is greyed with the rest. The menu owns the new action.
QAction* MenuBar::addEntry(QMenu* menu, const QString& text, bool sessionOnly, bool alwaysAvailable)
{
    QAction* action = menu->addAction(text);
    action->setShortcutContext(Qt::ApplicationShortcut);
    if (sessionOnly)
        m_sessionGroup->addAction(action);
    if (alwaysAvailable)
        m_alwaysAvailable.append(action);
    return action;
}

void MenuBar::createApplicationMenu()
{
    QMenu* menu = addMenu(QCoreApplication::applicationName());
    // The menu's title is an action too. Were it not listed, setMenuBarActionsEnabled(false) would
    // disable the whole menu, and Quit could not be reached in it.
    m_alwaysAvailable.append(menu->menuAction());
    connect(addEntry(menu, tr("Website"), true, false), &QAction::triggered, this, &MenuBar::myAccountClicked);

    m_presenceMenu = new PresenceMenu(menu);
    // addMenu() returns the submenu's own action, so hiding the group hides the whole presence
    // submenu.
    m_sessionGroup->addAction(menu->addMenu(m_presenceMenu));
    connect(m_presenceMenu, &PresenceMenu::presenceTriggered, this, &MenuBar::currentPresenceChanged);

    connect(addEntry(menu, tr("Buy %1 Credit").arg(QCoreApplication::organizationName()), true, false),
            &QAction::triggered, this, &MenuBar::buyCreditClicked);
    connect(addEntry(menu, tr("Donate or Cashout"), true, false), &QAction::triggered, this,
            &MenuBar::donateOrCashoutClicked);
    // The separator is grouped as well, so that it goes away together with the entries around it.
    m_sessionGroup->addAction(menu->addSeparator());
    connect(addEntry(menu, tr("Sign Out %1").arg(QCoreApplication::applicationName()), true, true),
            &QAction::triggered, this, &MenuBar::logoutClicked);
    connect(addEntry(menu, tr("Close"), true, true), &QAction::triggered, this, &MenuBar::closeClicked);
    menu->addAction(m_quitAction);
    m_alwaysAvailable.append(m_quitAction);
}

void MenuBar::createContactsMenu()
{
    m_contactsMenu = addMenu(tr("&Contacts"));
    // Only the title is exempt: the menu still opens when its entries are disabled.
    m_alwaysAvailable.append(m_contactsMenu->menuAction());
    QAction* invite = addEntry(m_contactsMenu, tr("&INVITE new members to %1").arg(QCoreApplication::organizationName()),
                               false, false);
    invite->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    connect(invite, &QAction::triggered, this, &MenuBar::inviteFriendTriggered);
    m_contactsMenu->addSeparator();
    connect(addEntry(m_contactsMenu, tr("&Blocked Contacts..."), false, false), &QAction::triggered, this,
            &MenuBar::viewBlockedContactsClicked);
}

void MenuBar::createToolsMenu()
{
    m_toolsMenu = addMenu(tr("&Tools"));
    m_alwaysAvailable.append(m_toolsMenu->menuAction());
    m_languageMenu = m_toolsMenu->addMenu(tr("Change Language"));
    m_languageGroup = new QActionGroup(this);
    m_languageGroup->setExclusive(true);
    for (const Language& language : qAsConst(m_languages)) {
        // The name is known only at run time; without a translation for it, tr() gives it back as
        // it stands in the file.
        const QString text = tr(language.name.toUtf8().constData());
        // An action whose parent is an action group joins that group by itself, so no addAction()
        // on the group is needed.
        auto* action = new QAction(text, m_languageGroup);
        action->setToolTip(text);
        action->setData(language.code);
        action->setCheckable(true);
        // Languages not installed get an action too, a hidden one, so that
        // checkLanguageMenuVisible() can show it later without rebuilding the menu.
        action->setVisible(isInstalled(language));
        m_languageMenu->addAction(action);
        m_languageActions.insert(language.code, action);
    }
    // QActionGroup::triggered comes from a user's choice and not from setChecked(), so
    // setCurrentLanguage() does not send languageChanged.
    connect(m_languageGroup, &QActionGroup::triggered, this,
            [this](QAction* action) { emit languageChanged(action->data().toString()); });
    m_toolsMenu->addAction(m_settingsAction);
    m_alwaysAvailable.append(m_settingsAction);
    // Translation files added or removed since the last opening are noticed here.
    connect(m_toolsMenu, &QMenu::aboutToShow, this, &MenuBar::checkLanguageMenuVisible);
}

void MenuBar::createHelpMenu()
{
    QMenu* menu = addMenu(tr("&Help"));
    m_alwaysAvailable.append(menu->menuAction());
    connect(addEntry(menu, tr("Visit %1").arg(QCoreApplication::organizationDomain()), false, false),
            &QAction::triggered, this, &MenuBar::visitWebsiteTriggered);
    // openSupportPage is a static method of Factory; this object only bounds the connection's
    // life.
    connect(addEntry(menu, tr("Get Help"), false, false), &QAction::triggered, this, &Factory::openSupportPage);
    m_checkForUpdatesAction = addEntry(menu, tr("Check for &Updates..."), false, false);
    connect(m_checkForUpdatesAction, &QAction::triggered, this, [] {
        if (Application* app = Application::instance())
            app->checkForUpdate();
    });
    m_editionAction = addEntry(menu, tr("Back to Official Version"), false, false);
    connect(m_editionAction, &QAction::triggered, this, [] {
        if (Application* app = Application::instance())
            app->toggleFeed();
    });
    menu->addSeparator();
    QAction* bugReport = addEntry(menu, tr("Send &Bug Report..."), true, true);
    bugReport->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    connect(bugReport, &QAction::triggered, this, [] {
        if (Application* app = Application::instance())
            app->reportBugTriggered();
    });
    QAction* reset = addEntry(menu, tr("Reset %1").arg(QCoreApplication::applicationName()), false, true);
    connect(reset, &QAction::triggered, this, [] {
        if (Application* app = Application::instance())
            app->cleanup();
    });
    QAction* releaseNotes = addEntry(menu, tr("&Release Notes"), false, false);
    const Application* app = Application::instance();
    // Decided once, when the bar is made; without an Application instance the entry stays hidden.
    releaseNotes->setVisible(app && app->commandLine().hiddenGems);
    connect(releaseNotes, &QAction::triggered, this, &MenuBar::releaseNotesTriggered);
    connect(addEntry(menu, tr("Open Logs Folder"), false, true), &QAction::triggered, this,
            &MenuBar::openLogsFolderTriggered);
    menu->addSeparator();
    menu->addAction(m_aboutAction);
    m_alwaysAvailable.append(m_aboutAction);
}

// Fills m_languages once. Each failure is logged and leaves the list empty, which later hides the
// language submenu but keeps the rest of the bar working.
void MenuBar::loadLanguagesFromFile(const QString& languagesFile)
{
    if (!m_languages.isEmpty()) {
        qCDebug(lcGui) << "Languages list allready filled. Duplicate call.";
        return;
    }
    QFile file(languagesFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcGui) << "[WRN] Languages file not readable:" << languagesFile;
        return;
    }
    QJsonParseError error;
    // Qt's parser does not take the byte-order mark the file starts with.
    QByteArray data = file.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Valid JSON with another top level, such as an object, is refused too; the parser reports no
    // error then, hence the separate text below.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qCWarning(lcGui) << "[WRN] Languages file not loaded:"
                         << (error.error != QJsonParseError::NoError ? error.errorString()
                                                                     : QStringLiteral("no array"));
        return;
    }
    const QString folder = Util::appPath(Util::Translations);
    const QJsonArray entries = document.array();
    for (const QJsonValue& value : entries) {
        // An element that is no object gives an empty one here: its flag reads false, so the
        // language is listed but never shown.
        const QJsonObject object = value.toObject();
        Language language;
        language.visible = object.value(QLatin1String("langVisible")).toBool(false);
        language.code = object.value(QLatin1String("langCode")).toString();
        language.name = object.value(QLatin1String("langName")).toString();
        const int bracket = language.name.indexOf(QLatin1Char('('));
        // U+200F is the right-to-left mark; it makes the bracket follow the layout's direction. In
        // "Name (X)" the bracket is at index 5, so the mark takes index 5 and the bracket moves to
        // 6.
        if (layoutDirection() == Qt::RightToLeft && bracket >= 0)
            language.name.insert(bracket, QChar(0x200F));
        // The code "de" gives nuvv_de.qm in the translations folder.
        language.file = folder + QDir::separator() + QStringLiteral("nuvv_%1.qm").arg(language.code);
        m_languages.append(language);
    }
}

void MenuBar::checkLanguageMenuVisible()
{
    bool anyVisible = false;
    for (const Language& language : qAsConst(m_languages)) {
        const bool visible = isInstalled(language);
        if (QAction* action = m_languageActions.value(language.code))
            action->setVisible(visible);
        anyVisible = anyVisible || visible;
    }
    // With no language to offer, the submenu's entry goes away instead of opening empty.
    m_languageMenu->menuAction()->setVisible(anyVisible);
}

// Reaches About and Settings, which setMenuBarActionsEnabled() skips because they are in
// m_alwaysAvailable.
void MenuBar::setActionsEnabled(bool enabled)
{
    m_aboutAction->setEnabled(enabled);
    m_settingsAction->setEnabled(enabled);
    m_languageGroup->setEnabled(enabled);
}

void MenuBar::setCurrentLanguage(const QString& language)
{
    // The exclusive group unchecks the previous language. A code without an action leaves the
    // check mark where it was.
    if (QAction* action = m_languageActions.value(language))
        action->setChecked(true);
}

void MenuBar::setContactsMenuVisible(bool visible)
{
    m_contactsMenu->menuAction()->setVisible(visible);
}

void MenuBar::setCurrentPresence(nuvv::STATUS_SHOW_TYPE presence)
{
    m_presenceMenu->setCurrentPresence(presence);
}

void MenuBar::setMenuBarActionsEnabled(bool enabled)
{
    // The search goes through all levels below the bar, so it also finds the entries of submenus
    // and the submenus' own actions.
    const QList<QAction*> actions = findChildren<QAction*>();
    for (QAction* action : actions) {
        if (!m_alwaysAvailable.contains(action))
            action->setEnabled(enabled);
    }
}

void MenuBar::setRosterActionsVisible(bool visible)
{
    // This also covers Send Bug Report, which is in the Help menu; the Contacts menu has its own
    // switch in setContactsMenuVisible().
    m_sessionGroup->setVisible(visible);
}

// Neither action is in m_alwaysAvailable, so setMenuBarActionsEnabled() sets them as well and the
// later of the two calls decides.
void MenuBar::setUpdateActionsEnabled(bool enabled)
{
    m_checkForUpdatesAction->setEnabled(enabled);
    m_editionAction->setEnabled(enabled);
}

void MenuBar::setAltColorsForDockRosterButton(bool alt)
{
    Q_UNUSED(alt)
}

void MenuBar::changeSettingsText()
{
    // Only the text changes; the shortcut and the settingsClicked signal stay.
    m_settingsAction->setText(tr("Proxy"));
}

void MenuBar::visitWebsiteTriggered()
{
    openWebPage(SessionManager::Redirect);
}

// For "de" the file tried first is release_notes/de/release_notes_win.html beside the program.
// English, or a language without such a file, gets release_notes/release_notes_win.html, which is
// opened without a check that it exists.
void MenuBar::releaseNotesTriggered()
{
    const QString folder = QCoreApplication::applicationDirPath() + QDir::separator();
    const QString pattern = QStringLiteral("%0release_notes_win.html");
    const QString base = QStringLiteral("release_notes") + QDir::separator();
    const QString language = interfaceLanguage();
    if (language != QLatin1String("en")) {
        const QString localized = folder + pattern.arg(base + language + QDir::separator());
        if (QFile::exists(localized)) {
            DesktopLinks::open(QUrl::fromLocalFile(localized));
            return;
        }
    }
    DesktopLinks::open(QUrl::fromLocalFile(folder + pattern.arg(base)));
}

void MenuBar::openLogsFolderTriggered()
{
    // fromLocalFile() turns the path into a file URL; a QUrl made from the bare path would have no
    // scheme.
    DesktopLinks::open(QUrl::fromLocalFile(Util::appPath(Util::Logs)));
}

void MenuBar::inviteFriendTriggered()
{
    openWebPage(SessionManager::InviteEmail);
}

// Runs for the Website entry of the application menu; the Visit entry of the Help menu asks for
// Redirect instead.
void MenuBar::myAccountClicked()
{
    openWebPage(SessionManager::Profile);
}

void MenuBar::buyCreditClicked()
{
    openWebPage(SessionManager::BuyCredit);
}

// The one entry leads to the Cashout page for both of the things its text names.
void MenuBar::donateOrCashoutClicked()
{
    openWebPage(SessionManager::Cashout);
}
