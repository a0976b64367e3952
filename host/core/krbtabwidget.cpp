#include "krbtabwidget.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "kapplication.h"
#include "klistcommand.h"

namespace
{

// Appends depth first, each list before its own sub-commands, which is the order findCommand()
// searches in.
void collect(const KListCommand* list, QList<KCommand*>* out)
{
    for (KCommand* cmd : list->subCommands()) {
        out->append(cmd);
        if (auto* sub = qobject_cast<KListCommand*>(cmd))
            collect(sub, out);
    }
}

// Drops the mnemonic marks, so that "&Save" and "Save" compare equal.
QString plainText(QString text)
{
    return text.remove(QLatin1Char('&'));
}

void requestRefresh()
{
    if (auto* app = KxApplication::instance())
        app->requestCommandRefresh();
}

// The command a panel button stands for.
const char kCommandProperty[] = "ribbonCommand";

KCommand* commandOf(const QWidget* button)
{
    return qobject_cast<KCommand*>(button->property(kCommandProperty).value<QObject*>());
}

// What a screen reader says beside the button's name: the tip as plain text (the tool
// tip shows it with the title in bold, as markup a screen reader would read out).
QString plainDescription(const QString& text, const QString& title, const QString& content)
{
    if (title.isEmpty() || title == plainText(text))
        return content;
    if (content.isEmpty())
        return title;
    return KRbTabWidget::tr("%1: %2").arg(title, content);
}

bool isActivationKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
           key == Qt::Key_Select;
}

} // namespace

KRbTabWidget::KRbTabWidget(QObject* mainWindow, QWidget* parent)
    : QWidget(parent), m_tabs(new KListCommand(mainWindow, this)), m_tabBar(new QTabBar(this)),
      m_panel(new QFrame(this)), m_panelLayout(new QHBoxLayout(m_panel))
{
    setObjectName(QStringLiteral("KRbTabWidget"));
    setAccessibleName(tr("Ribbon"));
    m_panel->setObjectName(QStringLiteral("KRbPanel"));
    m_tabBar->setObjectName(QStringLiteral("KRbTabBar"));
    m_tabBar->setDrawBase(false);
    m_tabBar->setExpanding(false);
    m_tabBar->installEventFilter(this);
    m_panelLayout->setContentsMargins(6, 4, 6, 4);
    m_panelLayout->setSpacing(8);
    m_panelLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_panel->setMinimumHeight(76);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabBar);
    layout->addWidget(m_panel);
    connect(m_tabBar, &QTabBar::tabBarClicked, this, &KRbTabWidget::onTabClicked);
    connect(m_tabBar, &QTabBar::currentChanged, this, &KRbTabWidget::onCurrentIndexChanged);
    watch(m_tabs);
}

KRbTabWidget::~KRbTabWidget() = default;

KCommand* KRbTabWidget::command() const
{
    return m_tabs;
}

QList<KCommand*> KRbTabWidget::allCommands() const
{
    QList<KCommand*> out;
    collect(m_tabs, &out);
    return out;
}

// Works on a list taken beforehand, so updates may change the tree during the loop. Commands they
// add are not updated in this pass.
void KRbTabWidget::updateCommands()
{
    const auto cmds = allCommands();
    // update() may delete a command (a plug-in's own choice): guard each one.
    QList<QPointer<KCommand>> guarded;
    guarded.reserve(cmds.size());
    for (KCommand* c : cmds)
        guarded.append(c);
    for (const QPointer<KCommand>& c : guarded)
        if (c)
            c->update();
}

// Between a tree change and the next render m_current can be hidden or no longer in the tree, so
// it is checked on every call and null is returned in that case.
KCommand* KRbTabWidget::currentTab() const
{
    if (m_current && m_current->isVisible() && m_tabs->subCommands().contains(m_current.data()))
        return m_current.data();
    return nullptr;
}

void KRbTabWidget::setCurrentTab(KCommand* tab)
{
    if (tab == m_current)
        return;
    m_current = tab;
    scheduleRender();
    // Emitted at once, before the scheduled render, so slots still see the old panel.
    emit currentTabChanged(tab);
}

KCommand* KRbTabWidget::findCommand(const QString& idOrText) const
{
    // Ids are tried over the whole tree before any text, so a caption found early cannot hide an
    // id found later. Among equal matches the first in tree order wins.
    const auto cmds = allCommands();
    for (KCommand* c : cmds)
        if (c->id() == idOrText)
            return c;
    for (KCommand* c : cmds)
        if (plainText(c->text()) == plainText(idOrText))
            return c;
    return nullptr;
}

QJsonArray KRbTabWidget::toJson() const
{
    return toJson(m_tabs);
}

QJsonArray KRbTabWidget::toJson(const KListCommand* list)
{
    QJsonArray out;
    // Also ends the recursion: a command that is no list casts to null and gets an empty
    // "children" array.
    if (!list)
        return out;
    for (KCommand* cmd : list->subCommands()) {
        QJsonObject node;
        node.insert(QStringLiteral("text"), cmd->text());
        node.insert(QStringLiteral("id"), cmd->id());
        node.insert(QStringLiteral("visible"), cmd->isVisible());
        node.insert(QStringLiteral("children"), toJson(qobject_cast<KListCommand*>(cmd)));
        out.append(node);
    }
    return out;
}

void KRbTabWidget::renderNow()
{
    render();
}

// Unlike renderNow(), this does nothing when no change is waiting to be drawn.
void KRbTabWidget::flushRender()
{
    if (m_renderPending)
        render();
}

void KRbTabWidget::watch(KCommand* cmd)
{
    // UniqueConnection lets the same command be watched again and again without its signals
    // arriving twice; it works only with member function slots, not lambdas.
    connect(cmd, &KCommand::changed, this, &KRbTabWidget::scheduleRender, Qt::UniqueConnection);
    if (auto* list = qobject_cast<KListCommand*>(cmd)) {
        connect(list, &KListCommand::subCommandsChanged, this, &KRbTabWidget::onTreeChanged,
                Qt::UniqueConnection);
        for (KCommand* sub : list->subCommands())
            watch(sub);
    }
}

void KRbTabWidget::onTreeChanged()
{
    // The signal does not tell what was added, so the whole tree is walked again; connections that
    // already exist are left alone.
    watch(m_tabs);
    scheduleRender();
    // A command added to the ribbon gets its state on the next refresh.
    requestRefresh();
}

void KRbTabWidget::scheduleRender()
{
    if (m_renderPending)
        return;
    m_renderPending = true;
    // Each request renders on its own turn, after what was queued before it (a command
    // refresh, say), so the two make one render. A request that renderNow() or
    // flushRender() has served is skipped, and so is its turn when a later request
    // is waiting for a turn of its own.
    const quint64 request = ++m_renderRequest;
    // For example, request 1 is queued, renderNow() serves it, then request 2 is queued: turn 1
    // sees that the latest number is 2 and skips, and turn 2 renders.
    QTimer::singleShot(0, this, [this, request] {
        if (m_renderPending && request == m_renderRequest)
            render();
    });
}

void KRbTabWidget::render()
{
    // Cleared first, so that a change signalled during the render schedules another one.
    m_renderPending = false;
    QList<KCommand*> visibleTabs;
    for (KCommand* tab : m_tabs->subCommands())
        if (tab->isVisible())
            visibleTabs.append(tab);
    // Falls back to the first visible tab, or to null when there is none. This choice does not
    // emit currentTabChanged.
    if (!m_current || !visibleTabs.contains(m_current.data()))
        m_current = visibleTabs.value(0, nullptr);

    // Adding, removing and selecting tabs below would otherwise make the bar emit its own signals
    // halfway through the rebuild.
    const QSignalBlocker block(m_tabBar);
    // Existing tabs are reused: going from 5 to 3 removes the last two, and the loop below
    // rewrites tabs 0 to 2 in place.
    while (m_tabBar->count() > visibleTabs.size())
        m_tabBar->removeTab(m_tabBar->count() - 1);
    for (int i = 0; i < visibleTabs.size(); ++i) {
        KCommand* tab = visibleTabs.at(i);
        if (i >= m_tabBar->count())
            m_tabBar->addTab(QString());
        m_tabBar->setTabText(i, tab->text());
        m_tabBar->setTabIcon(i, tab->icon());
        m_tabBar->setTabEnabled(i, tab->isEnabled());
        // The command behind the tab, stored for onTabClicked() to identify it by.
        m_tabBar->setTabData(i, QVariant::fromValue(static_cast<QObject*>(tab)));
        const QString tip = tab->property("tipContent").toString();
        m_tabBar->setTabToolTip(i, tip);
        if (tab == m_current)
            m_tabBar->setCurrentIndex(i);
    }
    renderPanel();
}

void KRbTabWidget::renderPanel()
{
    // The buttons are made anew: the focus goes to the new button of the same command.
    QWidget* focus = QApplication::focusWidget();
    const bool focusInPanel = focus && m_panel->isAncestorOf(focus);
    QPointer<KCommand> focusedCommand = focusInPanel ? commandOf(focus) : nullptr;
    QToolButton* refocus = nullptr;
    while (QLayoutItem* item = m_panelLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        delete item;
    }
    // Made as children of their frame at once: a widget shown before it has a parent is a
    // window for a moment, and takes no focus until the event loop has seen it.
    auto addButton = [this, &focusedCommand, &refocus](QWidget* parent, QLayout* into,
                                                       KCommand* cmd) {
        auto* button = new QToolButton(parent);
        button->setObjectName(QStringLiteral("KRbButton"));
        button->setProperty(kCommandProperty, QVariant::fromValue(static_cast<QObject*>(cmd)));
        button->installEventFilter(this);
        if (cmd == focusedCommand)
            refocus = button;
        button->setText(cmd->text());
        button->setIcon(cmd->icon());
        button->setIconSize(QSize(24, 24));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setEnabled(cmd->isEnabled());
        const QString title = cmd->property("tipTitle").toString();
        const QString content = cmd->property("tipContent").toString();
        if (!title.isEmpty() || !content.isEmpty())
            button->setToolTip(title.isEmpty()
                                   ? content
                                   : QStringLiteral("<b>%1</b><br>%2")
                                         .arg(title.toHtmlEscaped(), content.toHtmlEscaped()));
        button->setAccessibleDescription(plainDescription(cmd->text(), title, content));
        QPointer<KCommand> guard(cmd);
        connect(button, &QToolButton::clicked, this, [guard] {
            if (guard && guard->trigger())
                requestRefresh();
        });
        into->addWidget(button);
        button->show();
    };
    KCommand* shownTab = currentTab();
    m_panel->setAccessibleName(shownTab ? plainText(shownTab->text()) : QString());
    if (KCommand* tab = shownTab) {
        for (KCommand* item : static_cast<KListCommand*>(tab)->subCommands()) {
            if (!item->isVisible())
                continue;
            auto* group = qobject_cast<KListCommand*>(item);
            if (!group) {
                // A button straight under the tab.
                addButton(m_panel, m_panelLayout, item);
                continue;
            }
            // Named before it joins the panel: whoever watches the panel's children sees
            // a group as it arrives.
            auto* frame = new QFrame;
            frame->setObjectName(QStringLiteral("KRbGroup"));
            frame->setParent(m_panel);
            frame->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
            auto* v = new QVBoxLayout(frame);
            v->setContentsMargins(2, 0, 2, 0);
            v->setSpacing(0);
            auto* row = new QHBoxLayout;
            row->setSpacing(2);
            for (KCommand* cmd : group->subCommands())
                if (cmd->isVisible())
                    addButton(frame, row, cmd);
            v->addLayout(row);
            if (!group->text().isEmpty()) {
                frame->setAccessibleName(plainText(group->text()));
                auto* caption = new QLabel(group->text(), frame);
                caption->setObjectName(QStringLiteral("KRbGroupCaption"));
                caption->setAlignment(Qt::AlignCenter);
                v->addWidget(caption);
            }
            m_panelLayout->addWidget(frame);
            // Shown now, not on a later turn: a screenshot may follow at once.
            frame->show();
        }
    }
    m_panelLayout->addStretch(1);
    if (refocus)
        refocus->setFocus(Qt::OtherFocusReason);
    else if (focusInPanel && !focusPanelButton(0))
        // The command went away with its tab: the tab bar keeps the focus in the ribbon.
        focusTabBar();
}

KCommand* KRbTabWidget::tabAt(int index) const
{
    // The bar may still show a tab deleted since the last render: look it up first.
    QObject* shown = m_tabBar->tabData(index).value<QObject*>();
    for (KCommand* t : m_tabs->subCommands())
        if (t == shown)
            return t;
    return nullptr;
}

void KRbTabWidget::activateTab(KCommand* tab)
{
    setCurrentTab(tab);
    if (tab->trigger())
        requestRefresh();
}

void KRbTabWidget::onTabClicked(int index)
{
    if (KCommand* tab = tabAt(index))
        activateTab(tab);
}

void KRbTabWidget::onCurrentIndexChanged(int index)
{
    // The bar's own changes (arrow keys, the wheel, an accessibility "press"); a click has
    // made its tab current already, and renders block these signals.
    KCommand* tab = tabAt(index);
    if (tab && tab != m_current)
        activateTab(tab);
}

QList<QToolButton*> KRbTabWidget::panelButtons() const
{
    // In layout order: the panel's items, and in a group the buttons of its row.
    QList<QToolButton*> out;
    auto take = [&out](QLayout* layout) {
        for (int i = 0; layout && i < layout->count(); ++i)
            if (auto* button = qobject_cast<QToolButton*>(layout->itemAt(i)->widget()))
                out << button;
    };
    for (int i = 0; i < m_panelLayout->count(); ++i) {
        QWidget* w = m_panelLayout->itemAt(i)->widget();
        if (qobject_cast<QToolButton*>(w))
            out << static_cast<QToolButton*>(w);
        else if (w && w->layout() && w->layout()->count() > 0)
            take(w->layout()->itemAt(0)->layout());
    }
    return out;
}

void KRbTabWidget::focusTabBar()
{
    flushRender();
    m_tabBar->setFocus(Qt::ShortcutFocusReason);
}

bool KRbTabWidget::hasFocusInside() const
{
    QWidget* focus = QApplication::focusWidget();
    return focus && isAncestorOf(focus);
}

bool KRbTabWidget::focusPanelButton(int index)
{
    QList<QToolButton*> buttons;
    for (QToolButton* b : panelButtons())
        if (b->isEnabled())
            buttons << b;
    if (buttons.isEmpty())
        return false;
    if (index < 0)
        index += buttons.size();
    buttons.at(qBound(0, index, buttons.size() - 1))->setFocus(Qt::TabFocusReason);
    return true;
}

void KRbTabWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit leaveRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool KRbTabWidget::panelButtonKey(QToolButton* button, QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter clicks as Space does (a tool button only knows Space).
        if (button->isEnabled() && !event->isAutoRepeat())
            button->click();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        QList<QToolButton*> buttons;
        for (QToolButton* b : panelButtons())
            if (b->isEnabled())
                buttons << b;
        const int at = buttons.indexOf(button);
        if (at < 0 || buttons.size() < 2)
            return true;
        const int step = event->key() == Qt::Key_Right ? 1 : -1;
        buttons.at((at + step + buttons.size()) % buttons.size())->setFocus(Qt::TabFocusReason);
        return true;
    }
    case Qt::Key_Up:
        focusTabBar();
        return true;
    default:
        return false;
    }
}

bool KRbTabWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_tabBar) {
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        if (isActivationKey(key->key()) || key->key() == Qt::Key_Down) {
            // Into the current tab's panel, as a click on the tab shows it.
            if (KCommand* tab = tabAt(m_tabBar->currentIndex())) {
                if (isActivationKey(key->key()) && !key->isAutoRepeat())
                    activateTab(tab);
                flushRender();
                focusPanelButton(0);
            }
            return true;
        }
        return false;
    }
    if (auto* button = qobject_cast<QToolButton*>(watched))
        if (commandOf(button))
            return panelButtonKey(button, key);
    return QWidget::eventFilter(watched, event);
}
