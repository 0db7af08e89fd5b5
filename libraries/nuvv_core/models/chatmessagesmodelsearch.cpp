// Text search over the chat model's message events, with match navigation.
#include "models/chatmessagesmodel.h"

#include "talk/recordtype.h"

void ChatMessagesModel::resetSearch()
{
    m_search = SearchState();
}

void ChatMessagesModel::search(const QString& text)
{
    if (text.isEmpty()) {
        resetSearch();
        return;
    }
    // Rows are gathered once per text: asking again for the same text only moves to the next
    // match.
    if (text != m_search.pattern) {
        resetSearch();
        m_search.pattern = text;
        for (int row = 0; row < m_events.size(); ++row) {
            const EventStorage::Event& event = m_events.at(row);
            // Text messages only.
            if (event.type() == talk::MessageEventRecord && event.displayText().contains(text, Qt::CaseInsensitive))
                m_search.matches.append(QPersistentModelIndex(index(row)));
        }
        if (m_search.matches.isEmpty()) {
            emit currentMatchChanged(QPersistentModelIndex(), -1, 0);
            return;
        }
    }
    moveMatch(true);
}

void ChatMessagesModel::nextMatch()
{
    moveMatch(true);
}

void ChatMessagesModel::previousMatch()
{
    moveMatch(false);
}

// Goes from hit to hit within a row, then on to the next row, round in a circle. A position below
// 0 means that a new row must be entered; 0 or more is the last hit, from which the row is
// searched on. The row it starts in is not counted as entered, so with one row and one hit the
// search leaves that row, enters it again and finds the same hit.
void ChatMessagesModel::moveMatch(bool forward)
{
    const int count = m_search.matches.size();
    if (count == 0)
        return;
    const QString& pattern = m_search.pattern;
    // Rows entered since the call began; a lap over every match without a hit ends it
    // (the rows may have been edited or deleted meanwhile).
    int entered = 0;
    while (true) {
        if (m_search.position < 0) {
            if (entered == count) {
                emit currentMatchChanged(QPersistentModelIndex(), -1, 0);
                return;
            }
            if (forward)
                m_search.current = m_search.current + 1 >= count ? 0 : m_search.current + 1;
            else
                m_search.current = m_search.current - 1 < 0 ? count - 1 : m_search.current - 1;
            ++entered;
        }
        const QPersistentModelIndex& row = m_search.matches.at(m_search.current);
        const QString text = row.data(TextRole).toString();
        int found = -1;
        // A hit at 0 has no backward case: lastIndexOf() takes a start of -1 as the end of the
        // text, so searching from 0 - 1 would find the row's last hit again instead of moving to
        // the row before.
        if (forward)
            found = text.indexOf(pattern, m_search.position + 1, Qt::CaseInsensitive);
        else if (m_search.position > 0)
            found = text.lastIndexOf(pattern, m_search.position - 1, Qt::CaseInsensitive);
        else if (m_search.position < 0)
            found = text.lastIndexOf(pattern, -1, Qt::CaseInsensitive);
        if (found < 0) {
            m_search.position = -1;
            continue;
        }
        m_search.position = found;
        int position = found;
        int length = pattern.size();
        textRangeToDisplay(text, &position, &length);
        // A hit inside an emoticon code has nothing to mark on display and is not announced, but
        // the next step goes on from it.
        if (length > 0)
            emit currentMatchChanged(row, position, length);
        return;
    }
}
