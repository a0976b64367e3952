/*
 * Keeps a main window's task-pane commands as items, each with a tab and, if the command supplies
 * one, a content page in a stack. A click travels from the tab bar's tabClicked to the command's
 * trigger(), which calls back into activateItem() to raise the page, select the tab and show the
 * dock. Activating from code through trigger() takes the same path. The tab bar is rebuilt from
 * two parallel lists, the commands and their shown flags, whose indexes must stay matched.
 */
#include "kxtaskpanecontainer.h"

#include "kcommands.h"
#include "klistcommand.h"
#include "kmainwindow.h"
#include "kxtaskpanecommand.h"

#include <QDockWidget>
#include <QEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

// The task-pane framework is linked in: every main window gets a container.
KxTaskPaneContainer* zeoCreateTaskPaneContainer(KxMainWindow* window)
{
    return window ? new KxTaskPaneContainer(window) : nullptr;
}

int KxTaskPaneItem::type() const
{
    return m_command ? m_command->taskpaneType() : 0;
}

// ---- KxTaskTabbar

KxTaskTabbar::KxTaskTabbar(QWidget* parent) : QWidget(parent), m_tabs(new QTabBar(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    // tabBarClicked also fires for the tab already selected, so clicking it triggers its command
    // again. The index is -1 for a click beside the tabs.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index < 0)
            return;
        // The cast holds because refresh() is what fills the tab data, and it stores
        // KxTaskPaneCommand objects only.
        auto* command = static_cast<KxTaskPaneCommand*>(m_tabs->tabData(index).value<QObject*>());
        if (command)
            emit tabClicked(command);
    });
}

KxTaskTabbar::~KxTaskTabbar() = default;

// Begins the one-time initialisation at once for a visible window, otherwise at its first Show
// event.
void KxTaskTabbar::watchWindow(QWidget* window)
{
    if (!window)
        return;
    if (window->isVisible())
        scheduleInit();
    else
        window->installEventFilter(this);
}

bool KxTaskTabbar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        watched->removeEventFilter(this);
        scheduleInit();
    }
    return QWidget::eventFilter(watched, event);
}

// The zero timer emits initFinished() from the event loop, after the show event has been handled.
// The two flags limit it to one emission, and the context object cancels it if the bar is
// destroyed first.
void KxTaskTabbar::scheduleInit()
{
    if (m_initDone || m_initScheduled)
        return;
    m_initScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_initDone = true;
        emit initFinished();
    });
}

void KxTaskTabbar::addCommand(KxTaskPaneCommand* command)
{
    if (!command || m_commands.contains(command))
        return;
    m_commands << command;
    // Must be appended together with the command to keep the indexes matched. A new tab stays
    // hidden until setTabShown().
    m_shown << false;
    connect(command, &KCommand::changed, this, &KxTaskTabbar::refresh, Qt::UniqueConnection);
    refresh();
}

void KxTaskTabbar::setTabShown(KxTaskPaneCommand* command, bool shown)
{
    const int i = m_commands.indexOf(command);
    if (i >= 0 && m_shown[i] != shown) {
        m_shown[i] = shown;
        refresh();
    }
}

QList<KxTaskPaneCommand*> KxTaskTabbar::commands() const
{
    QList<KxTaskPaneCommand*> list;
    for (const auto& c : m_commands)
        if (c)
            list << c;
    return list;
}

void KxTaskTabbar::setCurrent(KxTaskPaneCommand* command)
{
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->tabData(i).value<QObject*>() == command)
            m_tabs->setCurrentIndex(i);
}

void KxTaskTabbar::refresh()
{
    QObject* current = m_tabs->currentIndex() >= 0
                           ? m_tabs->tabData(m_tabs->currentIndex()).value<QObject*>()
                           : nullptr;
    // Keeps the rebuild from announcing selection changes while tabs are removed and added; the
    // former selection is put back in the loop.
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count())
        m_tabs->removeTab(0);
    for (int i = 0; i < m_commands.size(); ++i) {
        KxTaskPaneCommand* c = m_commands[i];
        // A tab needs both its flag and a visible command, so tab indexes differ from list
        // indexes: with flags true, false, true the third command is tab 1. That is why the
        // command is stored in the tab data.
        if (!c || !m_shown[i] || !c->isVisible())
            continue;
        const int index = m_tabs->addTab(c->icon(), c->text());
        m_tabs->setTabData(index, QVariant::fromValue<QObject*>(c));
        m_tabs->setTabToolTip(index, c->shortHint());
        if (c == current)
            m_tabs->setCurrentIndex(index);
    }
}

// ---- KxTaskPaneContainer

KxTaskPaneContainer::KxTaskPaneContainer(KxMainWindow* window)
    : QWidget(window ? window->taskPaneDock() : nullptr), m_window(window),
      m_tabbar(new KxTaskTabbar(this)), m_stack(new QStackedWidget(this)),
      m_command(new KListCommand(window, this))
{
    setObjectName(QStringLiteral("KxTaskPaneContainer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabbar);
    layout->addWidget(m_stack, 1);
    setMinimumWidth(280);
    if (window && window->taskPaneDock())
        window->taskPaneDock()->setWidget(this);
    connect(m_tabbar, &KxTaskTabbar::tabClicked, this, [](KxTaskPaneCommand* c) { c->trigger(); });
    m_tabbar->watchWindow(window);
}

KxTaskPaneContainer::~KxTaskPaneContainer()
{
    qDeleteAll(m_items);
}

KxTaskPaneItem* KxTaskPaneContainer::getItem(int type) const
{
    for (KxTaskPaneItem* item : m_items)
        if (item->m_command && item->type() == type)
            return item;
    return nullptr;
}

KxTaskPaneItem* KxTaskPaneContainer::itemOf(KxTaskPaneCommand* command) const
{
    for (KxTaskPaneItem* item : m_items)
        if (command && item->m_command == command)
            return item;
    return nullptr;
}

bool KxTaskPaneContainer::addCommand(KxTaskPaneCommand* command)
{
    // Types must be unique because getItem() looks items up by type. Two commands left at the
    // default type 0 therefore clash, and the second is refused.
    if (!command || itemOf(command) || getItem(command->taskpaneType()))
        return false;
    auto* item = new KxTaskPaneItem;
    item->m_command = command;
    item->m_visible = command->defaultVisible();
    // Null for a command without content; activating such an item leaves the current page in
    // place.
    item->m_widget = command->createExtendedWidget(m_stack);
    if (item->m_widget)
        m_stack->addWidget(item->m_widget);
    m_items << item;
    m_tabbar->addCommand(command);
    m_tabbar->setTabShown(command, item->m_visible);
    // In the window's registry, so command-state refreshes call its update().
    if (m_window && !command->alias().isEmpty() && !m_window->commands()->command(command->alias()))
        m_window->commands()->addCommand(command->alias(), command);
    return true;
}

void KxTaskPaneContainer::setItemVisibleFlag(KxTaskPaneCommand* command, bool visible)
{
    if (KxTaskPaneItem* item = itemOf(command)) {
        item->m_visible = visible;
        m_tabbar->setTabShown(command, visible);
    }
}

bool KxTaskPaneContainer::activateItem(KxTaskPaneCommand* command)
{
    KxTaskPaneItem* item = itemOf(command);
    if (!item)
        return false;
    m_active = command;
    if (item->m_widget) {
        // The content may have been moved under another parent meanwhile.
        if (item->m_widget->parentWidget() != m_stack)
            m_stack->addWidget(item->m_widget);
        m_stack->setCurrentWidget(item->m_widget);
    }
    // Must come before setCurrent(), which can only select a tab that refresh() has already added.
    setItemVisibleFlag(command, true);
    m_tabbar->setCurrent(command);
    setVisible(true);
    return true;
}

// isVisible() also depends on the parents, so this is false while the dock is hidden, although
// m_active keeps its value.
bool KxTaskPaneContainer::isActivated(KxTaskPaneCommand* command) const
{
    return command && m_active == command && isVisible();
}

// show() and hide() arrive here too, which keeps the dock in step with the container inside it.
void KxTaskPaneContainer::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (m_window && m_window->taskPaneDock())
        m_window->taskPaneDock()->setVisible(visible);
}
