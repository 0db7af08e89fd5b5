#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// The table of the characters composed with dead keys and the Compose key, which the input
// context reads from the locale's files only on the first key: that key would wait for it.
// Read instead on an idle turn once a field takes keys, unless a key came first: the key has
// read it then, and may have begun a composition that must stay as it is.
class KeyCompositionPreparation : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit KeyCompositionPreparation(QObject* parent = nullptr);
    ~KeyCompositionPreparation() override;

    // On a later turn of the event loop, or once the focus is in a field that takes keys.
    void prepareWhenIdle();
    bool isDone() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

private:
    void prepare();
    void finish();

    bool m_done = false;
    bool m_queued = false;
};
