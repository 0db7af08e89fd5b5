/*
 * Shows a QML scene inside a widget by means of a QQuickWidget that fills it. The constructor
 * registers the QML types and the avatar provider, so both are ready before setSource loads a
 * scene. Context objects are set by name, and release uses the remembered names to take them back.
 */
#include "quicksceneview.h"

#include "avatarimageprovider.h"
#include "qmlcomponents.h"
#include "util/logging.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QVBoxLayout>

namespace {

const QString avatarProvider = QStringLiteral("avatar");

} // namespace

QuickSceneView::QuickSceneView(QWidget* parent)
    : QmlSceneView(parent)
    , m_view(new QQuickWidget(this))
{
    QmlComponents::registerTypes();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Focus given to this widget goes on to the scene, which then gets the keys.
    setFocusProxy(m_view);
    connect(m_view, &QQuickWidget::statusChanged, this, [this](QQuickWidget::Status status) {
        if (status != QQuickWidget::Error)
            return;
        for (const QQmlError& error : m_view->errors())
            qCCritical(lcGui) << error.toString();
    });
    connect(m_view, &QQuickWidget::sceneGraphError, this,
            [](QQuickWindow::SceneGraphError, const QString& message) { qCCritical(lcGui) << message; });
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // The engine takes ownership of the provider and deletes it on removal.
    m_view->engine()->addImageProvider(avatarProvider, new AvatarImageProvider);
}

QuickSceneView::~QuickSceneView() = default;

void QuickSceneView::setContextObject(const QString& name, QObject* object)
{
    // Each name is kept once, even if its object is replaced later.
    if (!m_contextNames.contains(name))
        m_contextNames << name;
    m_view->rootContext()->setContextProperty(name, object);
}

void QuickSceneView::setSource(const QUrl& url)
{
    m_view->setSource(url);
}

void QuickSceneView::release()
{
    // The scene goes first: its bindings would otherwise be evaluated again with null objects as
    // the names are cleared below. The provider is not added again, so a scene loaded after
    // release has no avatar images.
    m_view->setSource(QUrl());
    m_view->engine()->removeImageProvider(avatarProvider);
    for (const QString& name : qAsConst(m_contextNames))
        m_view->rootContext()->setContextProperty(name, static_cast<QObject*>(nullptr));
    // Comes last, when no scene uses the cached components any more.
    m_view->engine()->clearComponentCache();
}

// What QmlSceneView::create resolves.
extern "C" Q_DECL_EXPORT QmlSceneView* nuvvCreateQmlSceneView(QWidget* parent)
{
    return new QuickSceneView(parent);
}
