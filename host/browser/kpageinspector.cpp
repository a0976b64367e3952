/*
 * Adds an inspect command to a web view and keeps at most one DevTools window for it. The context
 * menu and the two shortcuts both end in inspect(), which creates the window on first use and
 * afterwards only brings it forward. The window deletes itself when closed, which clears the
 * guarded pointer, so the next request builds a new one.
 */
#include "kpageinspector.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QWebEnginePage>
#include <QWebEngineView>

KPageInspector::KPageInspector(QWebEngineView* view) : QObject(view), m_view(view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &KPageInspector::showContextMenu);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_F12), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)}) {
        auto* shortcut = new QShortcut(keys, view);
        // Keyboard focus in a web view usually sits on an inner child widget, where a shortcut
        // limited to the view itself would not fire.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { inspect(); });
    }
}

KPageInspector::~KPageInspector()
{
    delete m_devTools; // a window of its own: not a child of the page's view
}

QMenu* KPageInspector::createContextMenu(QWidget* parent)
{
    QWebEnginePage* page = m_view->page();
    QMenu* menu = page ? page->createStandardContextMenu() : new QMenu;
    // The popup flag must be passed along: setParent() without flags would embed the menu in its
    // parent as an ordinary child widget.
    menu->setParent(parent ? parent : m_view, Qt::Popup);
    // The engine's own entry would open its inspector somewhere of its choosing.
    if (page)
        menu->removeAction(page->action(QWebEnginePage::InspectElement));
    if (!menu->isEmpty())
        menu->addSeparator();
    QAction* inspectAction = menu->addAction(tr("Inspect"));
    inspectAction->setObjectName(QStringLiteral("inspect"));
    connect(inspectAction, &QAction::triggered, this, [this] { inspect(true); });
    return menu;
}

void KPageInspector::showContextMenu(const QPoint& pos)
{
    QMenu* menu = createContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_view->mapToGlobal(pos));
}

void KPageInspector::inspect(bool element)
{
    QWebEnginePage* page = m_view->page();
    if (!page)
        return;
    if (!m_devTools) {
        m_devTools = new QWebEngineView;
        m_devTools->setAttribute(Qt::WA_DeleteOnClose);
        m_devTools->setWindowTitle(
            tr("DevTools - %1")
                .arg(page->url().toDisplayString(QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                 QUrl::RemoveUserInfo)));
        QSize size(1000, 700);
        // At most nine tenths of the free screen area: 1024x728 gives 922x655, while 1920x1080
        // leaves 1000x700 as it is.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            size = size.boundedTo(screen->availableGeometry().size() * 0.9);
        m_devTools->resize(size);
        page->setDevToolsPage(m_devTools->page());
    }
    if (element)
        page->triggerAction(QWebEnginePage::InspectElement);
    m_devTools->show();
    m_devTools->raise();
    m_devTools->activateWindow();
}
