#include "ribbon/kdeferredicon.h"

#include "kapplication.h"

#include <QIconEngine>
#include <QPainter>

#include <QSharedPointer>

namespace tmplhost
{

namespace
{

// Copies of the icon share one loaded QIcon, as copies of the host's icon share its
// engine.
struct DeferredIcon {
    QString name;
    bool loaded = false;
    QIcon icon;

    const QIcon& get()
    {
        if (!loaded) {
            // Set before the load, so a name that yields a null icon is not looked up again at
            // each repaint.
            loaded = true;
            icon = KApplication::loadIcon(name);
        }
        return icon;
    }
};

class KDeferredIconEngine final : public QIconEngine
{
public:
    explicit KDeferredIconEngine(QSharedPointer<DeferredIcon> icon) : m_icon(std::move(icon)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        m_icon->get().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // Qt asks for the size in device pixels (48 for a 24 px icon at scale 2). The host's
    // icon would scale that once more by the screen's ratio: it is drawn into a pixmap
    // of exactly that size instead, so its SVG is rendered at that size.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        if (m_icon->get().isNull())
            return QPixmap();
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        m_icon->get().paint(&painter, QRect(QPoint(), size), Qt::AlignCenter, mode, state);
        return pm;
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_icon->get().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override
    {
        return m_icon->get().availableSizes(mode, state);
    }
    QString iconName() const override { return m_icon->get().name(); }
    QString key() const override { return QStringLiteral("KDeferredIconEngine"); }
    QIconEngine* clone() const override { return new KDeferredIconEngine(m_icon); }
    void virtual_hook(int id, void* data) override
    {
        switch (id) {
        case QIconEngine::IsNullHook:
            *static_cast<bool*>(data) = m_icon->get().isNull();
            return;
        case QIconEngine::AvailableSizesHook: {
            auto* arg = static_cast<QIconEngine::AvailableSizesArgument*>(data);
            arg->sizes = m_icon->get().availableSizes(arg->mode, arg->state);
            return;
        }
        case QIconEngine::IconNameHook:
            *static_cast<QString*>(data) = m_icon->get().name();
            return;
        default:
            QIconEngine::virtual_hook(id, data);
            return;
        }
    }

private:
    QSharedPointer<DeferredIcon> m_icon;
};

} // namespace

QIcon deferredHostIcon(const QString& name)
{
    auto icon = QSharedPointer<DeferredIcon>::create();
    icon->name = name;
    return QIcon(new KDeferredIconEngine(std::move(icon)));
}

} // namespace tmplhost
