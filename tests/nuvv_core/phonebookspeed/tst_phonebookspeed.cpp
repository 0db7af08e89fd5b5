// One phone-book build over 5,000 contacts, as the pool thread makes it after each
// address-book or contact-info change: 2,000 service accounts with two numbers each,
// 2,000 address-book entries, 1,000 contact infos, a fifth of the address book being
// accounts too.

#include "support/core/phonecontact.h"
#include "testmain.h"

#include "backend/account.h"
#include "factory.h"
#include "talk/contactinfo.h"
#include "talk/field.h"
#include "talk/jid.h"

namespace {

constexpr int kAccounts = 2000;
constexpr int kAddressBook = 2000;
constexpr int kContactInfos = 1000;

QString number(int contact, int field)
{
    return QStringLiteral("+49170%1%2").arg(field).arg(contact, 6, 10, QLatin1Char('0'));
}

} // namespace

class TestPhoneBookSpeed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (int i = 0; i < kAccounts; ++i) {
            const QString jid = talk::userJid(QStringLiteral("account.%1").arg(i));
            Backend::Account account(jid);
            account.setPhones({{number(i, 1), Backend::Account::PhoneType::MOBILE, true},
                               {number(i, 2), Backend::Account::PhoneType::HOME, false}});
            m_accounts.insert(jid, account);
        }
        for (int i = 0; i < kAddressBook; ++i) {
            const QString jid = talk::userJid(QString::fromLatin1(i % 5 ? "friend.%1" : "account.%1").arg(i));
            m_addressBook.insert(jid, NuvvTest::contactWithPhone(jid, number(i, 3)));
        }
        for (int i = 0; i < kContactInfos; ++i) {
            const QString jid = talk::userJid(QStringLiteral("contact.%1").arg(i));
            m_contactInfos.insert(jid, NuvvTest::contactWithPhone(jid, number(i, 4)));
        }
        m_own = Backend::Account(talk::userJid(QStringLiteral("me")));
    }

    void build()
    {
        PhoneBook book;
        QBENCHMARK {
            book = Factory::buildPhoneBook(m_own, m_accounts, m_contactInfos, m_addressBook);
        }
        QCOMPARE(book.numbers.size(), 2 * kAccounts + kAddressBook + kContactInfos);
        // Everybody once, and the own account without numbers.
        QCOMPARE(book.phoneBook.size(), 1 + kAccounts + kAddressBook - kAddressBook / 5 + kContactInfos);
    }

private:
    Backend::Account m_own;
    QHash<QString, Backend::Account> m_accounts;
    QHash<QString, talk::ContactInfo> m_addressBook;
    QHash<QString, talk::ContactInfo> m_contactInfos;
};

NUVV_TEST_GUILESS_MAIN(TestPhoneBookSpeed)
#include "tst_phonebookspeed.moc"
