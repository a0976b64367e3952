#pragma once
// What a window tells assistive technology, checked in-process: every node is reached by
// walking down from the window's own interface, each node's parent knows it at the index
// it was reached by, and every control a keyboard user works with (buttons, fields, item
// views, anything that takes Tab) is reached and has a role and a name.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QLineEdit>
#include <QSet>
#include <QStringList>
#include <QWidget>

namespace accesscheck
{

inline QString describe(const QAccessibleInterface* iface)
{
    if (!iface)
        return QStringLiteral("(none)");
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(int(iface->role()))
        .arg(iface->text(QAccessible::Name))
        .arg(iface->object() ? QLatin1String(iface->object()->metaObject()->className())
                             : QLatin1String("-"));
}

// The nodes under root, depth first, root first; broken parent links go into problems.
inline QList<QAccessibleInterface*> walk(QAccessibleInterface* root, QStringList* problems)
{
    QList<QAccessibleInterface*> out;
    QSet<QAccessible::Id> seen;
    QList<QAccessibleInterface*> pending{root};
    while (!pending.isEmpty()) {
        QAccessibleInterface* node = pending.takeLast();
        if (!node || seen.contains(QAccessible::uniqueId(node)))
            continue;
        seen.insert(QAccessible::uniqueId(node));
        out.append(node);
        QList<QAccessibleInterface*> children;
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child) {
                *problems << QStringLiteral("%1: child %2 is null").arg(describe(node)).arg(i);
                continue;
            }
            QAccessibleInterface* parent = child->parent();
            if (!parent || parent->object() != node->object() || parent->indexOfChild(child) != i)
                *problems << QStringLiteral("%1: its parent %2 gives index %3, not %4")
                                 .arg(describe(child), describe(parent))
                                 .arg(parent ? parent->indexOfChild(child) : -2)
                                 .arg(i);
            children.prepend(child);
        }
        pending += children;
    }
    return out;
}

inline bool isControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) ||
           (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus));
}

// Everything wrong with what window shows a screen reader; empty when all is well.
inline QStringList problems(QWidget* window)
{
    QStringList out;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    if (!root)
        return {QStringLiteral("the window has no interface")};
    if (root->role() != QAccessible::Dialog && root->role() != QAccessible::Window)
        out << QStringLiteral("the window is %1, not a dialog").arg(describe(root));
    if (root->text(QAccessible::Name).isEmpty())
        out << QStringLiteral("the window has no name");
    QSet<QObject*> reached;
    for (QAccessibleInterface* node : walk(root, &out))
        reached.insert(node->object());
    const auto widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(window) || w->window() != window || !isControl(w))
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (!reached.contains(w))
            out << QStringLiteral("not reached from the window: %1").arg(describe(iface));
        if (!iface || iface->role() == QAccessible::NoRole || iface->role() == QAccessible::Client)
            out << QStringLiteral("no role: %1").arg(describe(iface));
        else if (iface->text(QAccessible::Name).trimmed().isEmpty())
            out << QStringLiteral("no name: %1").arg(describe(iface));
    }
    return out;
}

// The nodes under window with this role, as their names, in reading order.
inline QStringList names(QWidget* window, QAccessible::Role role)
{
    QStringList ignored;
    QStringList out;
    for (QAccessibleInterface* node : walk(QAccessible::queryAccessibleInterface(window), &ignored))
        if (node->role() == role && !node->state().invisible)
            out << node->text(QAccessible::Name);
    return out;
}

// The names of a node's parent and grandparent: where a screen reader says it is.
inline QStringList ancestry(QObject* object)
{
    QStringList out;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(object);
    for (int i = 0; node && i < 3; ++i, node = node->parent())
        out << QStringLiteral("%1:%2").arg(int(node->role())).arg(node->text(QAccessible::Name));
    return out;
}

} // namespace accesscheck
