#include "kliteaccessible.h"

#include "kframeaction.h"
#include "kframeclientwidget.h"

#include <QAbstractItemView>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QWidget>

#include <algorithm>

namespace
{

const char kRoleProperty[] = "kliteAccessibleRole";
const char kItemWidgetsProperty[] = "kliteAccessibleItemWidgets";

// Qt keeps the first interface it made for an object, and with a screen reader listening
// it makes one as soon as the object sends an event (a list view in its constructor): a
// role given later would never be seen. The interface made so far is dropped, so the
// next query asks the factories again.
void dropCachedInterface(QObject* object)
{
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

// The row widgets of a view, in row order.
QList<QWidget*> itemWidgets(const QAbstractItemView* view)
{
    QList<QWidget*> rows;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return rows;
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < model->rowCount(root); ++r)
        if (QWidget* w = view->indexWidget(model->index(r, 0, root)))
            rows.append(w);
    return rows;
}

// The view a row widget belongs to: rows sit on the view's viewport.
QAbstractItemView* viewOfRow(const QWidget* widget)
{
    const QWidget* viewport = widget->parentWidget();
    auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
    if (!view || view->viewport() != viewport || !view->property(kItemWidgetsProperty).toBool())
        return nullptr;
    return view;
}

class KItemWidgetRowAccessible : public QAccessibleWidget
{
public:
    explicit KItemWidgetRowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::ListItem)
    {
    }

    QAccessibleInterface* parent() const override
    {
        if (QAbstractItemView* view = viewOfRow(widget()))
            return QAccessible::queryAccessibleInterface(view);
        return QAccessibleWidget::parent();
    }
};

// A row's interface as a list item: one made while the row was still elsewhere (before
// the view took it) is made again.
QAccessibleInterface* rowInterface(QWidget* row)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(row);
    if (iface && !dynamic_cast<KItemWidgetRowAccessible*>(iface)) {
        dropCachedInterface(row);
        iface = QAccessible::queryAccessibleInterface(row);
    }
    return iface;
}

class KItemWidgetListAccessible : public QAccessibleWidget
{
public:
    explicit KItemWidgetListAccessible(QAbstractItemView* view)
        : QAccessibleWidget(view, QAccessible::List)
    {
    }
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

    int childCount() const override { return int(itemWidgets(view()).size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> rows = itemWidgets(view());
        return index >= 0 && index < rows.size() ? rowInterface(rows.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(itemWidgets(view()).indexOf(static_cast<QWidget*>(child->object())));
    }
};

// A painted action: a line of text, or a picture, at its place in the client widget.
class KFrameActionAccessible : public QAccessibleObject
{
public:
    explicit KFrameActionAccessible(KFrameAction* action) : QAccessibleObject(action) {}

    KFrameAction* action() const { return static_cast<KFrameAction*>(object()); }
    QWidget* owner() const { return qobject_cast<QWidget*>(object()->parent()); }

    QAccessibleInterface* parent() const override
    {
        return owner() ? QAccessible::queryAccessibleInterface(owner()) : nullptr;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        // A picture has no text of its own: its owner names it (the "accessibleName"
        // property, as on widgets).
        if (t == QAccessible::Name) {
            const QString name = object()->property("accessibleName").toString();
            return name.isEmpty() ? action()->text() : name;
        }
        if (t == QAccessible::Description)
            return object()->property("accessibleDescription").toString();
        return QString();
    }
    QAccessible::Role role() const override
    {
        return qobject_cast<KLabelAction*>(object()) ? QAccessible::StaticText
                                                     : QAccessible::Graphic;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const QWidget* w = owner();
        s.invisible = !action()->isVisible() || !w || !w->isVisible();
        s.disabled = !action()->isEnabled();
        return s;
    }
    QRect rect() const override
    {
        const QWidget* w = owner();
        if (!w)
            return QRect();
        return QRect(w->mapToGlobal(action()->rect().topLeft()), action()->rect().size());
    }
};

// A client widget with its child widgets and its painted actions, in reading order
// (top to bottom, then left to right), so a screen reader reads what the window shows.
class KFrameClientAccessible : public QAccessibleWidget
{
public:
    explicit KFrameClientAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QAccessibleInterface*> all = children();
        return index >= 0 && index < all.size() ? all.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(children().indexOf(const_cast<QAccessibleInterface*>(child))) : -1;
    }

private:
    QList<QAccessibleInterface*> children() const
    {
        QList<QAccessibleInterface*> all;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i)
            if (QAccessibleInterface* c = QAccessibleWidget::child(i))
                all.append(c);
        const auto actions =
            widget()->findChildren<KFrameAction*>(QString(), Qt::FindDirectChildrenOnly);
        for (KFrameAction* a : actions)
            if (QAccessibleInterface* c = QAccessible::queryAccessibleInterface(a))
                all.append(c);
        // Hidden ones last; the others as they stand on screen.
        std::stable_sort(all.begin(), all.end(),
                         [](QAccessibleInterface* a, QAccessibleInterface* b) {
                             const bool ha = a->state().invisible, hb = b->state().invisible;
                             if (ha != hb)
                                 return hb;
                             const QRect ra = a->rect(), rb = b->rect();
                             if (ra.top() != rb.top())
                                 return ra.top() < rb.top();
                             return ra.left() < rb.left();
                         });
        return all;
    }
};

QAccessibleInterface* liteFactory(const QString& className, QObject* object)
{
    if (!object)
        return nullptr;
    if (object->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(object);
        // Only at the most derived class: the role replaces whatever the class would get.
        if (className == QLatin1String(object->metaObject()->className())) {
            const QVariant role = object->property(kRoleProperty);
            if (role.isValid())
                return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
            if (object->property(kItemWidgetsProperty).toBool())
                if (auto* view = qobject_cast<QAbstractItemView*>(object))
                    return new KItemWidgetListAccessible(view);
            if (viewOfRow(widget))
                return new KItemWidgetRowAccessible(widget);
        }
        if (className == QLatin1String("KFrameClientWidget"))
            return new KFrameClientAccessible(widget);
        return nullptr;
    }
    if (className == QLatin1String("KFrameAction"))
        return new KFrameActionAccessible(static_cast<KFrameAction*>(object));
    return nullptr;
}

} // namespace

namespace KLiteAccessible
{

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(liteFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void setRole(QWidget* widget, QAccessible::Role role)
{
    if (!widget)
        return;
    install();
    widget->setProperty(kRoleProperty, int(role));
    dropCachedInterface(widget);
}

void setItemWidgetsAccessible(QAbstractItemView* view)
{
    if (!view)
        return;
    install();
    view->setProperty(kItemWidgetsProperty, true);
    dropCachedInterface(view);
}

} // namespace KLiteAccessible
