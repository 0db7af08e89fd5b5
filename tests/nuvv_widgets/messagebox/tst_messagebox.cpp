#include "testmain.h"
#include "toplevelwidgets.h"
#include "urlcatcher.h"
#include "hostiletexts.h"
#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "util/desktoplinks.h"
#include "widgets/desktoplinknotice.h"
#include "widgets/messagebox.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

class TestMessageBox : public QObject
{
    Q_OBJECT

private:
    QWidget m_parent;

private slots:
    void initTestCase()
    {
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
        QApplication::setApplicationName(QStringLiteral("ZubbApp"));
        m_parent.resize(400, 300);
        m_parent.show();
    }

    void questionWithoutButtons()
    {
        QPointer<MessageBox> box = MessageBox::question(&m_parent, QStringLiteral("Leave?"), QString(),
                                                        QMessageBox::NoButton, QMessageBox::NoButton);
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->windowTitle(), QStringLiteral("ZubbApp"));
        QCOMPARE(box->icon(), QMessageBox::Question);
        QVERIFY(box->buttons().isEmpty());
        QVERIFY(!(box->windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font().bold());
        box->done(0);
        QTRY_VERIFY(box.isNull());
    }

    void informativeTextLook()
    {
        MessageBox* box = MessageBox::warning(&m_parent, QStringLiteral("Delete the chat?"),
                                              QStringLiteral("All messages of this chat will be removed for good."));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QVERIFY(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font().bold());
        QVERIFY(!box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))->wordWrap());
        QCOMPARE(box->palette().color(QPalette::Disabled, box->foregroundRole()), QColor(26, 26, 26));
        QVERIFY(!box->findChild<QWidget*>(QStringLiteral("qt_msgbox_buttonbox"))->font().bold());
        box->close();
    }

    // A line wider than the box may be on its screen wraps instead of being cut; the box
    // stays on the screen.
    void informativeLineWiderThanTheScreenWraps()
    {
        const QString sentence = QStringLiteral("Previous versions had an issue that resulted in corrupting your "
                                                "history beyond repair. ");
        MessageBox* box = MessageBox::critical(&m_parent, QStringLiteral("Reset"), sentence.repeated(6).trimmed());
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        // Shown whole: on one line as wide as it needs, or wrapped as high as it needs.
        const auto whole = [label] {
            return label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                     : label->width() >= label->sizeHint().width();
        };
        QTRY_VERIFY(whole());
        QVERIFY(label->wordWrap());
        QVERIFY(box->frameGeometry().width() <= box->screen()->availableGeometry().width());
        box->close();
    }

    void hostileTextsShowAsTyped_data()
    {
        NuvvTest::addHostileTextRows();
    }

    // Boxes name people, groups and files in both texts.
    void hostileTextsShowAsTyped()
    {
        QFETCH(QString, text);
        MessageBox* box = MessageBox::question(&m_parent, text, text);
        QCOMPARE(NuvvTest::labelShowsText(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")), text), QString());
        QCOMPARE(NuvvTest::labelShowsText(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")), text),
                 QString());
        box->close();
    }

    void standardButtonsAndTheirResults_data()
    {
        QTest::addColumn<int>("clickedButton");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << int(QMessageBox::Ok) << 0x400;
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << 0x400000;
    }

    void standardButtonsAndTheirResults()
    {
        QFETCH(int, clickedButton);
        QFETCH(int, result);
        MessageBox* box = MessageBox::information(&m_parent, QStringLiteral("Saved"), QString(),
                                                  QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        const QList<Button*> buttons = box->findChildren<Button*>();
        QCOMPARE(buttons.size(), 2);
        Button* ok = nullptr;
        Button* cancel = nullptr;
        for (Button* button : buttons)
            (box->buttonRole(button) == QMessageBox::AcceptRole ? ok : cancel) = button;
        QVERIFY(ok && cancel);
        QCOMPARE(ok->borderColor(Button::Normal), QColor("#74c31a"));
        QCOMPARE(cancel->borderColor(Button::Normal), QColor("#c4c9d3"));
        QCOMPARE(box->defaultButton(), cancel);

        QSignalSpy finished(box, &QDialog::finished);
        (clickedButton == QMessageBox::Ok ? ok : cancel)->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
    }

    void callerButtonsByRole_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("result");
        QTest::newRow("accept") << int(QMessageBox::AcceptRole) << 1;
        QTest::newRow("yes") << int(QMessageBox::YesRole) << 1;
        QTest::newRow("reject") << int(QMessageBox::RejectRole) << 0;
        QTest::newRow("destructive") << int(QMessageBox::DestructiveRole) << 0;
    }

    void callerButtonsByRole()
    {
        QFETCH(int, role);
        QFETCH(int, result);
        MessageBox* box = MessageBox::warning(&m_parent, QStringLiteral("Remove?"), QString(), QMessageBox::NoButton);
        auto* button = new Button(QStringLiteral("Remove"), Button::Green, box);
        button->setObjectName(QStringLiteral("removeButton"));
        box->addButton(button, QMessageBox::ButtonRole(role));
        QSignalSpy finished(box, &QDialog::finished);
        button->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
    }

    // The offscreen desktop opens nothing, as a desktop without a web browser: the user is
    // told over the window in use, with the address to copy but without the sign-in token.
    void addressTheDesktopCannotOpenIsTold_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("details");
        QTest::newRow("web page") << QUrl("https://site.example/cashout?userAccountId=7&token=secret&lang=de#top")
                                  << "The web page could not be opened" << "https://site.example/cashout"
                                  << "https://site.example/cashout?userAccountId=7&lang=de#top";
        QTest::newRow("user part") << QUrl("http://me:secret@127.0.0.1:8080/invite?token=secret")
                                   << "The web page could not be opened" << "http://127.0.0.1:8080/invite"
                                   << "http://127.0.0.1:8080/invite";
        QTest::newRow("folder") << QUrl::fromLocalFile("/tmp/no such folder")
                                << "The folder or file could not be opened" << "/tmp/no such folder" << QString();
    }
    void addressTheDesktopCannotOpenIsTold()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QFETCH(QString, details);
        DesktopLinkNotice::install();
        m_parent.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_parent));
        QVERIFY(!DesktopLinks::open(url));
        const QList<MessageBox*> boxes = NuvvTest::visibleTopLevels<MessageBox>();
        QCOMPARE(boxes.size(), 1);
        MessageBox* box = boxes.first();
        QCOMPARE(box->parentWidget(), &m_parent);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->text(), title);
        QVERIFY2(box->informativeText().contains(shown), qPrintable(box->informativeText()));
        QCOMPARE(box->detailedText(), details);
        QVERIFY(!(box->informativeText() + box->detailedText()).contains(QStringLiteral("secret")));

        // A second click on the dead link leaves one notice, not two.
        QVERIFY(!DesktopLinks::open(url));
        QTRY_COMPARE(NuvvTest::visibleTopLevels<MessageBox>().size(), 1);
        NuvvTest::closeVisibleDialogs();
        DesktopLinks::setFailureNotice({});
    }

    void addressTheDesktopOpensSaysNothing()
    {
        // Installed first: the notice routes web links through itself.
        DesktopLinkNotice::install();
        NuvvTest::UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        const QUrl url(QStringLiteral("https://site.example/rates?token=t"));
        const bool opened = DesktopLinks::open(url);
        DesktopLinks::setFailureNotice({});
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QVERIFY(opened);
        QCOMPARE(catcher.urls, QList<QUrl>{url});
        QVERIFY(NuvvTest::visibleTopLevels<MessageBox>().isEmpty());
    }

    // A web link that Qt opens by itself (a label that opens its links) is told as any other.
    void linkQtOpensItselfIsTold()
    {
        DesktopLinkNotice::install();
        m_parent.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_parent));
        QVERIFY(QDesktopServices::openUrl(QUrl(QStringLiteral("https://site.example/rates"))));
        const QList<MessageBox*> boxes = NuvvTest::visibleTopLevels<MessageBox>();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->text(), QStringLiteral("The web page could not be opened"));
        NuvvTest::closeVisibleDialogs();

        // What the desktop opens says nothing, and a file address never meets the route.
        NuvvTest::UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/tmp"));
        QVERIFY(DesktopLinks::open(folder));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        DesktopLinks::setFailureNotice({});
        QCOMPARE(catcher.urls, QList<QUrl>{folder});
        QVERIFY(NuvvTest::visibleTopLevels<MessageBox>().isEmpty());
    }

    // A box opens over the window it concerns: its parent's, or, without a parent, the window
    // in use, which it is then kept in front of by the window system.
    void opensOverTheWindowItConcerns_data()
    {
        QTest::addColumn<bool>("parented");
        QTest::newRow("parent") << true;
        QTest::newRow("no parent") << false;
    }

    void opensOverTheWindowItConcerns()
    {
        QFETCH(bool, parented);
        QWidget window;
        window.setGeometry(60, 80, 600, 420);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QPointer<MessageBox> box =
            MessageBox::question(parented ? &window : nullptr, QStringLiteral("Quit ZubbApp"),
                                 QStringLiteral("Do you really want to quit ZubbApp ?"));
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCOMPARE(box->windowHandle()->transientParent(), window.windowHandle());
        const QPoint offset = box->frameGeometry().center() - window.frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2 off the centre")
                                                               .arg(offset.x())
                                                               .arg(offset.y())));
        box->close();
        QTRY_VERIFY(box.isNull());
    }

    // With no window shown, a box without a parent stays where the desktop puts it.
    void noWindowNoParent()
    {
        m_parent.hide();
        QPointer<MessageBox> box = MessageBox::information(nullptr, QStringLiteral("Bug report"));
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(!box->windowHandle()->transientParent());
        box->close();
        m_parent.show();
        QTRY_VERIFY(box.isNull());
    }

    void closingWithoutAButtonKeepsTheCode()
    {
        MessageBox* box = MessageBox::critical(&m_parent, QStringLiteral("Failed"), QString(), QMessageBox::NoButton);
        QSignalSpy finished(box, &QDialog::finished);
        box->done(7);
        QCOMPARE(finished.first().first().toInt(), 7);
    }
};

NUVV_TEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
