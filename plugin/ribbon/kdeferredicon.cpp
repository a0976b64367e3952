/*
 * Delays loading a host icon until something needs its contents. deferredHostIcon() stores only
 * the name in a DeferredIcon and wraps it in an engine; drawing, size, name and null queries go
 * through get(), which loads once and then answers from the stored QIcon. The loaded flag has no
 * lock, so these icons belong on the GUI thread.
 */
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
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_icon->get().pixmap(size, mode, state);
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
    // QIcon clones its engine when a shared copy is modified; handing on the same pointer keeps
    // one load for both.
    QIconEngine* clone() const override { return new KDeferredIconEngine(m_icon); }
    void virtual_hook(int id, void* data) override
    {
        switch (id) {
        // Even isNull() loads the icon: the base class would answer false for a name that has no
        // icon.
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
