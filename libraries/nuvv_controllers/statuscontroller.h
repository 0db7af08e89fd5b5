#pragma once

#include <QObject>
#include <QPointer>

namespace talk {
class Talk;
} // namespace talk

// The presence of every contact and of the signed-in user, as the engine reports it.
class StatusController : public QObject
{
    Q_OBJECT

public:
    explicit StatusController(talk::Talk* talk, QObject* parent = nullptr);
    ~StatusController() override;

private:
    QPointer<talk::Talk> m_talk;
};
