#pragma once

// Texts other people choose (names, status texts, request messages, group and file names)
// that a widget reading markup or shortcut marks would show wrongly, and the checks that
// a widget shows them as typed.

#include <QLabel>
#include <QList>
#include <QPair>
#include <QString>
#include <QTest>
#include <QTextDocument>

namespace NuvvTest {

// (row name, text), one row per trap.
inline QList<QPair<const char*, QString>> hostileTexts()
{
    return {
        {"tags", QStringLiteral("<b>x</b>")},
        {"picture", QStringLiteral("<img src=\"/etc/hostname\">")},
        {"ampersand", QStringLiteral("a & b")},
        {"entity", QStringLiteral("&amp;")},
        {"right-to-left override", QStringLiteral("Bob \u202Egnp.exe")},
        // Within the 256 characters the client keeps of a peer's name.
        {"long word", QString(250, QLatin1Char('w'))},
    };
}

// A "text" column with one row per hostile text.
inline void addHostileTextRows()
{
    QTest::addColumn<QString>("text");
    for (const auto& [name, text] : hostileTexts())
        QTest::newRow(name) << text;
}

// Empty when the label shows `text` as typed; else what it does instead.
inline QString labelShowsText(const QLabel* label, const QString& text)
{
    if (!label)
        return QStringLiteral("no label");
    if (label->text() != text)
        return QStringLiteral("shows \"%1\"").arg(label->text());
    const bool markup = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return markup ? QStringLiteral("reads \"%1\" as markup").arg(text) : QString();
}

// What a button or menu entry with this text shows: "&&" is one "&", a single "&" marks a
// shortcut and is not shown.
inline QString shownWithoutShortcutMarks(const QString& text)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown.append(text.at(i));
    }
    return shown;
}

} // namespace NuvvTest
