#pragma once

#include <QObject>

namespace nuvv {
class IMediaEngine;
} // namespace nuvv

namespace talk {

// The client's side of the engine's media engine: devices, calls and file sharing.
// Owned by the engine wrapper, which makes it over the engine session's media engine.
class MediaEngine : public QObject
{
    Q_OBJECT

public:
    explicit MediaEngine(nuvv::IMediaEngine* engine, QObject* parent = nullptr);

    nuvv::IMediaEngine* engine() const { return m_engine; }

private:
    nuvv::IMediaEngine* m_engine;
};

} // namespace talk
