/*
 * Checks which signals Reachability emits, and how often, when name servers, proxies or network
 * interfaces change. Name servers come from a resolv.conf below a temporary system root, and
 * proxies from environment variables, so the machine's own settings stay out of it. The interface
 * test starts this program again in a private network namespace, where it can create and delete
 * interfaces. To show that something is not reported, a test waits a fixed time and then checks
 * that the count has not moved.
 */
#include "reachability.h"
#include "reachability_p.h"
#include "testmain.h"

#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Set in the copy of this test that runs in its own network namespace.
const char* insideNamespace = "NUVV_TEST_IN_NETNS";

// Long enough for the file watcher and the netlink socket to have reported.
constexpr int settleMs = 300;

void writeResolvConf(const QString& root, const QByteArray& text)
{
    // Replaced as the system's tools do it: a new file renamed over the old one.
    QSaveFile file(root + QStringLiteral("/etc/resolv.conf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    // The rename happens here; until then a reader still finds the old file, never a half-written
    // one.
    QVERIFY(file.commit());
}

// Tries PATH first, then the sbin folders, which an ordinary user's PATH often lacks. Returns an
// empty string if the program is in neither; an absolute path is accepted as well.
QString program(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                           : found;
}

// True only if the program started, ended by itself within 30 seconds and returned 0. Its output
// goes straight to the test's own output.
bool run(const QString& name, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program(name), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Splits the command at each space, so no single argument can contain one. The command is the
// failure message.
void ip(const QString& command)
{
    QVERIFY2(run(QStringLiteral("ip"), command.split(QLatin1Char(' '))), qPrintable(command));
}

// Takes every free file descriptor while alive, so that no socket can be opened.
class DescriptorsExhausted
{
public:
    // Lowers the limit to just above the highest descriptor in use and then fills the gaps below
    // it. With 11 as the highest, the limit becomes 12, so only 0 to 11 are allowed, and the loop
    // takes those still free.
    DescriptorsExhausted()
    {
        getrlimit(RLIMIT_NOFILE, &m_limit);
        int highest = 0;
        // QDir::System is needed to list descriptors that are not regular files, such as sockets,
        // pipes and devices. Missing one could put the limit too low.
        for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
            highest = std::max(highest, entry.toInt());
        rlimit tight = m_limit;
        // Only the soft limit changes. The hard limit stays, so the destructor may raise the soft
        // one again without privileges.
        tight.rlim_cur = rlim_t(highest + 1);
        setrlimit(RLIMIT_NOFILE, &tight);
        // Ends with the first open that fails, which is the state wanted.
        for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY))
            m_fillers.push_back(fd);
    }
    ~DescriptorsExhausted()
    {
        for (int fd : m_fillers)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &m_limit);
    }

private:
    rlimit m_limit{};
    std::vector<int> m_fillers;
};

} // namespace

class TestReachability : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startingReportsTheVerdictOnce();
    void nameserversOfResolvConf_data();
    void nameserversOfResolvConf();
    void newNameserverIsReportedOnce();
    void changedProxyIsReportedAtTheNextTrigger();
    void socketThatCannotOpenLeavesMonitoringOff();
    void interfacesComingAndGoingSwitchTheVerdict();

private:
    // One folder for the whole run; init() rewrites the resolv.conf in it before each test.
    QTemporaryDir m_sysRoot;
};

void TestReachability::initTestCase()
{
    QVERIFY(m_sysRoot.isValid());
    QVERIFY(QDir(m_sysRoot.path()).mkpath(QStringLiteral("etc")));
    qputenv("ZUBB_SYSROOT", m_sysRoot.path().toUtf8());
    // Proxies set on the machine would show up in the results, and a service URL pointing to
    // loopback would make loopback count as a usable interface.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "ZUBB_SERVICE_URL"})
        qunsetenv(name);
}

void TestReachability::init()
{
    writeResolvConf(m_sysRoot.path(), "nameserver 192.0.2.53\n");
}

void TestReachability::startingReportsTheVerdictOnce()
{
    Reachability reachability;
    QSignalSpy changed(&reachability, &Reachability::reachabilityChanged);
    QSignalSpy dns(&reachability, &Reachability::ipAddressChanged);
    QSignalSpy proxy(&reachability, &Reachability::proxySettingsChanged);
    QVERIFY(!reachability.isReachable());

    reachability.startMonitoring();
    // Checked without running the event loop, so the first report has to come from within
    // startMonitoring().
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toBool(), reachability.isReachable());
    // Whether this machine has a network is unknown, so the verdict is compared with a direct
    // query instead of a fixed value.
    QCOMPARE(changed.first().first().toBool(), ReachabilityPrivate::hasUsableInterface(false));
    // A second start while monitoring must not report again.
    reachability.startMonitoring();
    QTest::qWait(settleMs);
    QCOMPARE(changed.count(), 1);
    // The first reading of name servers and proxies is no change.
    QCOMPARE(dns.count(), 0);
    QCOMPARE(proxy.count(), 0);
    // Having no proxy is expressed as one NoProxy entry, not as an empty list.
    QCOMPARE(reachability.systemProxies(), QList<QNetworkProxy>{QNetworkProxy(QNetworkProxy::NoProxy)});

    reachability.stopMonitoring();
    // Once stopped, the answer is false whatever the interfaces are like. Stopping twice is
    // allowed.
    QVERIFY(!reachability.isReachable());
    reachability.stopMonitoring();
}

void TestReachability::nameserversOfResolvConf_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two in order") << QByteArray("nameserver 192.0.2.2\nnameserver 192.0.2.1\n")
                                  << QStringList{"192.0.2.2", "192.0.2.1"};
    // Blanks before the keyword, a tab after it and trailing blanks are all accepted, while a
    // commented-out name server is ignored.
    QTest::newRow("comments and options") << QByteArray("# nameserver 192.0.2.9\n; x\nsearch example\n"
                                                        "options ndots:2\n  nameserver\t192.0.2.3  \n")
                                          << QStringList{"192.0.2.3"};
    QTest::newRow("IPv6") << QByteArray("nameserver 2001:db8::1\n") << QStringList{"2001:db8::1"};
    // A host name in place of an address is dropped, and so is the keyword with nothing after it.
    QTest::newRow("not an address") << QByteArray("nameserver ns.example\nnameserver\n") << QStringList{};
    QTest::newRow("empty") << QByteArray() << QStringList{};
}

void TestReachability::nameserversOfResolvConf()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("resolv.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    QStringList found;
    for (const QHostAddress& address : ReachabilityPrivate::nameservers(path))
        found << address.toString();
    QCOMPARE(found, expected);
    // A missing file gives an empty list, the same as an empty one.
    QVERIFY(ReachabilityPrivate::nameservers(folder.filePath(QStringLiteral("missing"))).isEmpty());
}

void TestReachability::newNameserverIsReportedOnce()
{
    Reachability reachability;
    QSignalSpy dns(&reachability, &Reachability::ipAddressChanged);
    reachability.startMonitoring();

    // The text differs but the address is the same, so this passes only if the parsed servers are
    // compared, not the file's content.
    writeResolvConf(m_sysRoot.path(), "# rewritten\nnameserver 192.0.2.53\n");
    QTest::qWait(settleMs);
    QCOMPARE(dns.count(), 0);

    writeResolvConf(m_sysRoot.path(), "nameserver 192.0.2.53\nnameserver 192.0.2.54\n");
    QTRY_COMPARE_WITH_TIMEOUT(dns.count(), 1, 5000);
    // Replacing a file can cause several watcher events, so the count is checked again after a
    // pause.
    QTest::qWait(settleMs);
    QCOMPARE(dns.count(), 1);
}

void TestReachability::changedProxyIsReportedAtTheNextTrigger()
{
    Reachability reachability;
    QSignalSpy proxy(&reachability, &Reachability::proxySettingsChanged);
    reachability.startMonitoring();

    qputenv("https_proxy", "http://proxy.example:3128");
    // A process gets no notice when its environment changes, so nothing is reported yet.
    QTest::qWait(settleMs);
    QCOMPARE(proxy.count(), 0);

    // The same name server as before: the rewrite serves only as the trigger that makes the
    // proxies be read again.
    writeResolvConf(m_sysRoot.path(), "nameserver 192.0.2.53\n");
    QTRY_COMPARE_WITH_TIMEOUT(proxy.count(), 1, 5000);
    const QList<QNetworkProxy> proxies = reachability.systemProxies();
    QCOMPARE(proxies.size(), 1);
    QCOMPARE(proxies.first().hostName(), QStringLiteral("proxy.example"));
    QCOMPARE(proxies.first().port(), quint16(3128));

    // Another trigger with the proxy unchanged must not report it a second time.
    writeResolvConf(m_sysRoot.path(), "nameserver 192.0.2.53\n");
    QTest::qWait(settleMs);
    QCOMPARE(proxy.count(), 1);
    qunsetenv("https_proxy");
}

void TestReachability::socketThatCannotOpenLeavesMonitoringOff()
{
    Reachability reachability;
    QSignalSpy changed(&reachability, &Reachability::reachabilityChanged);
    {
        // The inner block gives the descriptors back before the later start, which needs them.
        DescriptorsExhausted exhausted;
        reachability.startMonitoring();
    }
    // A failed start emits no verdict at all, not even "unreachable".
    QCOMPARE(changed.count(), 0);
    QVERIFY(!reachability.isReachable());

    // Nothing was started that a stop could end; a later start works.
    reachability.stopMonitoring();
    reachability.startMonitoring();
    QCOMPARE(changed.count(), 1);
}

void TestReachability::interfacesComingAndGoingSwitchTheVerdict()
{
    // The first pass, outside the namespace, only starts the child and judges its result. The
    // variable sends the child past this block, so it does not start another.
    if (qEnvironmentVariableIsEmpty(insideNamespace)) {
        const QString unshare = program(QStringLiteral("unshare"));
        // Tried with the harmless "true" first, because many systems do not allow this. -r maps
        // the user to root inside, which the ip commands need, and -n gives a separate network.
        if (unshare.isEmpty() || !run(unshare, {QStringLiteral("-rn"), QStringLiteral("true")}))
            QSKIP("no private network namespace here (unshare -rn is not allowed)");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(insideNamespace), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The function's name as argument makes the child run this one test only.
        child.start(unshare, {QStringLiteral("-rn"), QCoreApplication::applicationFilePath(),
                              QStringLiteral("interfacesComingAndGoingSwitchTheVerdict")});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // Qt Test returns the number of failed tests, so 0 means that the child passed.
        QCOMPARE(child.exitCode(), 0);
        return;
    }

    // A new namespace has only its loopback interface, down.
    Reachability reachability;
    QSignalSpy changed(&reachability, &Reachability::reachabilityChanged);
    reachability.startMonitoring();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().first().toBool(), false);

    // Loopback counts only for the development service.
    ip(QStringLiteral("link set lo up"));
    QTest::qWait(settleMs);
    QVERIFY(!reachability.isReachable());
    qputenv("ZUBB_SERVICE_URL", "http://127.0.0.1:1");
    // True at once, with no event in between, so isReachable() takes the variable into account at
    // the time of the call.
    QVERIFY(reachability.isReachable());
    qunsetenv("ZUBB_SERVICE_URL");

    // A veth pair acts like a cable: an end has a link only while both ends are up, hence the two
    // "up" commands.
    ip(QStringLiteral("link add nuvv0 type veth peer name nuvv1"));
    ip(QStringLiteral("addr add 192.0.2.10/24 dev nuvv0"));
    ip(QStringLiteral("link set nuvv0 up"));
    ip(QStringLiteral("link set nuvv1 up"));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 10000);
    QCOMPARE(changed.last().first().toBool(), true);
    QVERIFY(reachability.isReachable());

    // Deleting one end of the pair removes the other too, leaving just loopback.
    ip(QStringLiteral("link del nuvv0"));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3, 10000);
    QCOMPARE(changed.last().first().toBool(), false);
    // Updates that keep the verdict report nothing.
    QTest::qWait(settleMs);
    // One report each for the start (false), the pair coming up (true) and its removal (false).
    QCOMPARE(changed.count(), 3);
}

NUVV_TEST_GUILESS_MAIN(TestReachability)
#include "tst_reachability.moc"
