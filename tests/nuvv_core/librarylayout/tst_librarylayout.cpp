/*
 * Checks the project's layering in two independent ways. The first configures the project with
 * CMake in a temporary folder, parses the target graph it writes, and tests that graph for cycles,
 * for links outside the allowed table, and for libraries the program should load only on demand.
 * The second scans the source text for includes that the rules forbid. initTestCase fills the
 * graph the first group reads, so it has to succeed before targets can be judged. Two further
 * tests feed small made-up input to the helpers to show that they do find a violation.
 */
#include "testmain.h"

#include <QDirIterator>
#include <QFile>
#include <functional>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The project's libraries and the project libraries each may link: only downwards.
const QHash<QString, QSet<QString>> allowedLinks = {
    {QStringLiteral("nuvv_moduleloader"), {}},
    {QStringLiteral("nuvvtalk"), {QStringLiteral("nuvv_moduleloader")}},
    {QStringLiteral("nuvv_shared"), {}},
    {QStringLiteral("nuvv_widgets"), {QStringLiteral("nuvv_shared")}},
    {QStringLiteral("nuvv_breakpad"), {QStringLiteral("nuvv_shared")}},
    {QStringLiteral("nuvv_core"),
     {QStringLiteral("nuvvtalk"), QStringLiteral("nuvv_shared"), QStringLiteral("nuvv_breakpad")}},
    {QStringLiteral("monitor_core"),
     {QStringLiteral("nuvv_breakpad"), QStringLiteral("nuvv_shared"), QStringLiteral("nuvv_widgets"),
      QStringLiteral("nuvv_updater")}},
    {QStringLiteral("nuvv_breakpad_gui"),
     {QStringLiteral("nuvv_breakpad"), QStringLiteral("nuvv_widgets"), QStringLiteral("nuvv_core")}},
    {QStringLiteral("nuvv_updater"), {QStringLiteral("nuvv_shared"), QStringLiteral("nuvv_widgets")}},
    {QStringLiteral("nuvv_gui"),
     {QStringLiteral("nuvvtalk"), QStringLiteral("nuvv_shared"), QStringLiteral("nuvv_breakpad"),
      QStringLiteral("nuvv_widgets"), QStringLiteral("nuvv_core"), QStringLiteral("nuvv_breakpad_gui"),
      QStringLiteral("nuvv_updater")}},
    {QStringLiteral("nuvv_webview"), {QStringLiteral("nuvv_gui")}},
    {QStringLiteral("nuvv_media"), {QStringLiteral("nuvv_gui")}},
    {QStringLiteral("nuvv_aacencoder"), {QStringLiteral("nuvv_core")}},
    {QStringLiteral("nuvvtalk_audiooutput"), {}},
    {QStringLiteral("nuvv_reportarchive"), {QStringLiteral("nuvv_breakpad")}},
};

// Includes that ran upwards and were replaced by installed seams (clientservices.h, the
// engine wrapper's presence store, the phone-book lookup) or by the shared fonts: the files under `folder`,
// `exceptions` aside, include no header starting with one of `headers`.
struct GoneIncludes
{
    QString folder;
    QStringList headers;
    QStringList exceptions;
};

// A rule's exceptions apply to its whole header list, so headers with different exceptions need
// separate rules even for the same folder. When a folder moves, its rule must move too: a folder
// that does not exist yields no files and so no findings.
const QVector<GoneIncludes> goneIncludes = {
    // The locator creates the status controller; everyone else reads the presence store.
    {QStringLiteral("libraries/nuvv_core"), {QStringLiteral("statuscontroller.h")},
     {QStringLiteral("libraries/nuvv_core/factory.cpp")}},
    // The locator's own units; everyone else reads what it installs.
    {QStringLiteral("libraries/nuvv_core"), {QStringLiteral("factory.h")},
     {QStringLiteral("libraries/nuvv_core/factory.cpp"), QStringLiteral("libraries/nuvv_core/factoryanalytics.cpp"),
      QStringLiteral("libraries/nuvv_core/factorycontactchecks.cpp"),
      QStringLiteral("libraries/nuvv_core/factorysession.cpp")}},
    {QStringLiteral("libraries/nuvv_controllers"), {QStringLiteral("factory.h")}, {}},
    {QStringLiteral("libraries/nuvv_network_v2"), {QStringLiteral("factory.h")}, {}},
    {QStringLiteral("libraries/nuvv_core"), {QStringLiteral("widgets/")}, {}},
    {QStringLiteral("libraries/nuvv_controllers"), {QStringLiteral("widgets/")}, {}},
    {QStringLiteral("libraries/nuvv_network_v2"), {QStringLiteral("widgets/")}, {}},
};

// "file: header" for every quoted include of the rule's folder that the rule forbids.
QStringList forbiddenIncludes(const QString& root, const GoneIncludes& rule)
{
    // Only white space may stand before the #, so a commented-out include does not match, and
    // neither does one in angle brackets. MultilineOption lets ^ match at each line instead of
    // only at the start of the text.
    static const QRegularExpression includeLine(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""),
                                                QRegularExpression::MultilineOption);
    QStringList found;
    QDirIterator files(root + QLatin1Char('/') + rule.folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Cuts the root and the slash after it: with root /p, /p/lib/b.h becomes lib/b.h, the form
        // the exceptions use.
        const QString relative = path.mid(root.size() + 1);
        if (rule.exceptions.contains(relative))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = includeLine.globalMatch(text); it.hasNext();) {
            const QString header = it.next().captured(1);
            for (const QString& forbidden : rule.headers) {
                if (header.startsWith(forbidden))
                    found << relative + QStringLiteral(": ") + header;
            }
        }
    }
    found.sort();
    return found;
}

// The target graph as cmake --graphviz writes it: target name to the names it links,
// and to the other names (aliases) the target answers to.
struct Graph
{
    // Every node has an entry here, if only an empty set, so contains() tells whether a target
    // exists.
    QHash<QString, QSet<QString>> links;
    QHash<QString, QStringList> aliases;
};

Graph parseGraphviz(const QByteArray& dot)
{
    // Edge lines carry ids such as node3 rather than names, so the nodes are read in a first pass
    // and the edges in a second.
    static const QRegularExpression nodeLine(QStringLiteral("\"(node\\d+)\"\\s*\\[\\s*label\\s*=\\s*\"([^\"]+)\""));
    static const QRegularExpression edgeLine(QStringLiteral("\"(node\\d+)\"\\s*->\\s*\"(node\\d+)\""));
    const QString text = QString::fromUtf8(dot);
    Graph graph;
    QHash<QString, QString> names;
    for (auto it = nodeLine.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // "name\n(alias)\n(alias)", the line breaks written as backslash and n.
        QStringList label = match.captured(2).split(QStringLiteral("\\n"));
        // A label of nuvv_core\n(nuvv_controllers) gives the name nuvv_core and the alias
        // nuvv_controllers, its brackets cut off by mid().
        const QString name = label.takeFirst();
        names.insert(match.captured(1), name);
        // operator[] creates the empty set; a target that links nothing would otherwise be missing
        // from the graph.
        graph.links[name];
        for (const QString& alias : qAsConst(label))
            graph.aliases[name] << alias.mid(1, alias.size() - 2);
    }
    for (auto it = edgeLine.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        graph.links[names.value(match.captured(1))].insert(names.value(match.captured(2)));
    }
    return graph;
}

// A path that comes back to where it started, empty when there is none.
QStringList findCycle(const QHash<QString, QSet<QString>>& graph)
{
    // Depth-first search. Unvisited has to stay the first enumerator, since marks.value() returns
    // zero for a node not yet seen. OnPath means the node is still being followed, and Done that
    // nothing reachable from it closes a cycle.
    enum Mark { Unvisited, OnPath, Done };
    QHash<QString, Mark> marks;
    QStringList path;
    std::function<bool(const QString&)> visit = [&](const QString& node) {
        marks[node] = OnPath;
        path << node;
        for (const QString& next : graph.value(node)) {
            // A link back to a node on the current path closes a cycle. The name is added again,
            // so the path ends with the repeated node; it may begin with nodes that only lead up
            // to the cycle, as in x, a, b, a.
            if (marks.value(next) == OnPath) {
                path << next;
                return true;
            }
            if (marks.value(next) == Unvisited && visit(next))
                return true;
        }
        // Done keeps shared dependencies from looking like cycles: with a linking b and c, and
        // both linking d, the second meeting with d is neither followed nor reported.
        path.removeLast();
        marks[node] = Done;
        return false;
    };
    // No single node need reach all others, so the search starts again from each node left
    // unvisited.
    for (auto it = graph.cbegin(); it != graph.cend(); ++it) {
        if (marks.value(it.key()) == Unvisited && visit(it.key()))
            return path;
    }
    return {};
}

} // namespace

class TestLibraryLayout : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this first and skips the test functions if it fails. CMake only configures and
    // generates here, nothing of the project is built, and the temporary folder keeps the
    // developer's own build tree untouched.
    void initTestCase()
    {
        QVERIFY(m_buildDir.isValid());
        const QString dot = m_buildDir.filePath(QStringLiteral("targets.dot"));
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral(NUVV_CMAKE_COMMAND),
                    {QStringLiteral("-S"), QStringLiteral(NUVV_PROJECT_SOURCE_DIR), QStringLiteral("-B"),
                     m_buildDir.path(), QStringLiteral("-DNUVV_BUILD_TESTS=ON"),
                     QStringLiteral("--graphviz=") + dot});
        // Nine minutes, as a full configure can outlast the default of 30 seconds. The result is
        // also false when cmake could not be started.
        QVERIFY(cmake.waitForFinished(540000));
        QVERIFY2(cmake.exitCode() == 0, cmake.readAll().constData());
        QFile file(dot);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_graph = parseGraphviz(file.readAll());
    }

    void noCycleAmongTargets()
    {
        // An empty graph has no cycle either; this line makes sure that there is something to
        // search.
        QVERIFY(m_graph.links.contains(QStringLiteral("nuvv_core")));
        const QStringList cycle = findCycle(m_graph.links);
        QVERIFY2(cycle.isEmpty(), qPrintable(cycle.join(QStringLiteral(" -> "))));
    }

    void findsACycleWhereThereIsOne()
    {
        const Graph graph = parseGraphviz("\"node0\" [ label = \"a\" ];\n"
                                          "\"node1\" [ label = \"b\" ];\n"
                                          "\"node2\" [ label = \"c\" ];\n"
                                          "\"node0\" -> \"node1\" // a -> b\n"
                                          "\"node1\" -> \"node2\" // b -> c\n"
                                          "\"node2\" -> \"node0\" // c -> a\n");
        // Three nodes and the repeated first one make four, for example a, b, c, a. Only the size
        // is compared because QHash order decides which node the search starts from.
        QCOMPARE(findCycle(graph.links).size(), 4);
        QVERIFY(findCycle({{QStringLiteral("a"), {QStringLiteral("b")}}, {QStringLiteral("b"), {}}}).isEmpty());
    }

    void coreNetworkAndControllersAreOneLibrary()
    {
        QVERIFY(!m_graph.links.contains(QStringLiteral("nuvv_network_v2")));
        QVERIFY(!m_graph.links.contains(QStringLiteral("nuvv_controllers")));
        QStringList aliases = m_graph.aliases.value(QStringLiteral("nuvv_core"));
        aliases.sort();
        QCOMPARE(aliases, (QStringList{QStringLiteral("nuvv_controllers"), QStringLiteral("nuvv_network_v2")}));
    }

    // The web engine, the codecs, Qt Multimedia, Qt Quick/QML and the archive library come with the
    // modules that load them on first need: the program links none of them, directly or through a library.
    // (The program depends on the modules, so that they are built with it; the walk stops there.)
    void programLinksNothingLoadedOnDemand()
    {
        const QSet<QString> modules{QStringLiteral("nuvv_webview"), QStringLiteral("nuvv_aacencoder"),
                                    QStringLiteral("nuvv_media"), QStringLiteral("nuvvtalk_audiooutput"),
                                    QStringLiteral("nuvv_reportarchive")};
        QSet<QString> reached;
        QStringList next{QStringLiteral("ZubbAppBeta")};
        while (!next.isEmpty()) {
            const QString target = next.takeLast();
            // A module is dropped before it enters `reached`, so neither it nor what it links
            // counts against the program. The check on `reached` expands each target once, even if
            // several others link it.
            if (reached.contains(target) || modules.contains(target))
                continue;
            reached.insert(target);
            next << m_graph.links.value(target).values();
        }
        // Proof that the walk went somewhere: from a name absent from the graph it would reach
        // only that name, and the search below would find nothing.
        QVERIFY(reached.contains(QStringLiteral("nuvv_gui")));
        QVERIFY(reached.contains(QStringLiteral("nuvvtalk")));
        QVERIFY(reached.contains(QStringLiteral("nuvv_breakpad")));
        // Prefixes, so that Qt5::WebEngine also catches Qt5::WebEngineWidgets, and Qt5::Quick also
        // Qt5::QuickWidgets.
        static const QStringList onDemand{QStringLiteral("Qt5::WebEngine"), QStringLiteral("Qt5::Multimedia"),
                                          QStringLiteral("Qt5::Quick"), QStringLiteral("Qt5::Qml"),
                                          QStringLiteral("KF5::Archive")};
        QStringList found;
        for (const QString& target : qAsConst(reached)) {
            const bool loadedOnDemand = std::any_of(onDemand.cbegin(), onDemand.cend(),
                                                [&target](const QString& name) { return target.startsWith(name); });
            if (loadedOnDemand || target.contains(QLatin1String("FFMPEG")) || target.contains(QLatin1String("/libav")))
                found << target;
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(' ')));
        // The other half of the check: each module must itself link its libraries directly under
        // these names. Should a library's target name change, the search above could miss it,
        // while this one fails.
        const QHash<QString, QStringList> moduleLinks{
            {QStringLiteral("nuvv_webview"), {QStringLiteral("Qt5::WebEngineWidgets")}},
            {QStringLiteral("nuvv_aacencoder"), {QStringLiteral("PkgConfig::FFMPEG")}},
            {QStringLiteral("nuvv_media"),
             {QStringLiteral("Qt5::Multimedia"), QStringLiteral("Qt5::Qml"), QStringLiteral("Qt5::Quick"),
              QStringLiteral("Qt5::QuickWidgets")}},
            {QStringLiteral("nuvvtalk_audiooutput"), {QStringLiteral("Qt5::Multimedia")}},
            {QStringLiteral("nuvv_reportarchive"), {QStringLiteral("KF5::Archive")}},
        };
        for (auto it = moduleLinks.cbegin(); it != moduleLinks.cend(); ++it) {
            for (const QString& library : it.value())
                QVERIFY2(m_graph.links.value(it.key()).contains(library), qPrintable(it.key() + ' ' + library));
        }
    }

    void librariesLinkOnlyDownwards_data()
    {
        QTest::addColumn<QString>("library");
        for (auto it = allowedLinks.cbegin(); it != allowedLinks.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key();
    }

    void librariesLinkOnlyDownwards()
    {
        QFETCH(QString, library);
        QVERIFY(m_graph.links.contains(library));
        QSet<QString> linked;
        // Links to Qt and other outside libraries are passed over. A new project library therefore
        // needs its own entry in the table before links to it are judged.
        for (const QString& target : m_graph.links.value(library)) {
            if (allowedLinks.contains(target))
                linked.insert(target);
        }
        const QSet<QString> allowed = allowedLinks.value(library);
        // Only surplus links fail: {nuvv_shared, nuvv_core} linked against {nuvv_shared} allowed
        // leaves nuvv_core. An allowed link that is not used passes.
        QVERIFY2((linked - allowed).isEmpty(), qPrintable(QStringList((linked - allowed).values()).join(' ')));
    }

    void upwardIncludesStayGone_data()
    {
        // The column holds an index because a column's type must be known to the meta-type system,
        // which GoneIncludes is not.
        QTest::addColumn<int>("rule");
        for (int i = 0; i < goneIncludes.size(); ++i) {
            const GoneIncludes& rule = goneIncludes.at(i);
            QTest::newRow(qPrintable(rule.folder + QStringLiteral(" ") + rule.headers.join(' '))) << i;
        }
    }

    void upwardIncludesStayGone()
    {
        QFETCH(int, rule);
        const QStringList found = forbiddenIncludes(QStringLiteral(NUVV_PROJECT_SOURCE_DIR), goneIncludes.at(rule));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
    }

    void findsAnIncludeTheRuleForbids()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("lib/sub")));
        const auto write = [&root](const QString& name, const QByteArray& text) {
            QFile file(root.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        };
        // Must be found: it lies in a subfolder and has spaces around the #. "a.h" beside it
        // starts with no forbidden prefix.
        QVERIFY(write(QStringLiteral("lib/sub/a.cpp"), "#include \"a.h\"\n\n  #  include \"widgets/fonts.h\"\n"));
        // Neither the angle brackets nor the commented-out line may count.
        QVERIFY(write(QStringLiteral("lib/b.h"), "#pragma once\n#include <widgets/fonts.h>\n// #include \"factory.h\"\n"));
        // Breaks the rule, but is listed among its exceptions.
        QVERIFY(write(QStringLiteral("lib/c.cpp"), "#include \"factory.h\"\n"));
        const GoneIncludes rule{QStringLiteral("lib"), {QStringLiteral("widgets/"), QStringLiteral("factory.h")},
                                {QStringLiteral("lib/c.cpp")}};
        QCOMPARE(forbiddenIncludes(root.path(), rule), QStringList{QStringLiteral("lib/sub/a.cpp: widgets/fonts.h")});
    }

private:
    QTemporaryDir m_buildDir;
    Graph m_graph;
};

NUVV_TEST_GUILESS_MAIN(TestLibraryLayout)
#include "tst_librarylayout.moc"
