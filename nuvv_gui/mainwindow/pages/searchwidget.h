#pragma once

#include <QRect>
#include <QWidget>

class Button;
class SearchLineEdit;

// The search bar above the conversation lists: a button that starts a new group chat and
// the search field. It keeps the search mode and tells the page when the mode or the
// typed text changes, so the page shows the matching list.
class SearchWidget : public QWidget
{
    Q_OBJECT

public:
    enum SearchType { NoSearch = 0, LocalSearch = 1, RemoteSearch = 2 };
    Q_ENUM(SearchType)

    static constexpr int maxTextLength = 100;

    explicit SearchWidget(QWidget* parent = nullptr);

    void setSearchType(SearchWidget::SearchType type);
    // Back to no search with an empty, unfocused field.
    void reset();
    SearchType searchType() const { return m_searchType; }
    QString text() const;
    SearchLineEdit* searchField() const { return m_searchField; }
    Button* createButton() const { return m_createButton; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void textChanged(QString text);
    void searchTypeChanged(SearchWidget::SearchType type);
    void createConversationClicked(QRect globalRect);
    // Down in the field: the user goes on to the results.
    void resultsRequested();

private:
    void showSearchControls(bool searching);

    Button* m_createButton;
    SearchLineEdit* m_searchField;
    SearchType m_searchType = NoSearch;
};
