/*
 * Moves the keyboard focus between the sheet, the ribbon and the task pane of one main window. An
 * application-wide event filter picks out the keys meant for that window and turns them into a
 * cycle through the regions or a jump to and from the ribbon. Both end in focusRegion(), which
 * first asks whether the region is shown and reports failure otherwise, so callers can try the
 * next one. The current region is not stored but worked out from the focus widget each time; the
 * state kept between events is whether Alt is still down alone.
 */
#include "kregionkeys.h"

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QTabBar>
#include <QTableWidget>

#include "kmainwindow.h"
#include "kmdiarea.h"
#include "krbtabwidget.h"

namespace
{

// Tests the TabFocus bit, so a widget with StrongFocus passes and one that takes focus by click
// alone does not.
bool takesKeyboardFocus(const QWidget* w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

} // namespace

KRegionKeys::KRegionKeys(KxMainWindow* window) : QObject(window), m_window(window)
{
    // The keys go to whichever widget has the focus (a grid, a tab bar, a web page's
    // view): only an application filter sees them all before those widgets do.
    qApp->installEventFilter(this);
    auto hook = [this](KRbTabWidget* bar) {
        if (bar)
            connect(
                bar, &KRbTabWidget::leaveRequested, this, [this] { focusRegion(Sheet); },
                Qt::UniqueConnection);
    };
    hook(window->headerBar());
    // The header bar may not exist yet at construction; the signal hooks up one that arrives
    // later.
    connect(window, &KMainWindow::headerBarReady, this, hook);
}

KRegionKeys::~KRegionKeys()
{
    qApp->removeEventFilter(this);
}

KRegionKeys::Region KRegionKeys::regionOf(const QWidget* widget) const
{
    if (!widget)
        return NoRegion;
    // isAncestorOf() is false for the widget itself, hence the separate equality test.
    auto within = [widget](const QWidget* region) {
        return region && (region == widget || region->isAncestorOf(widget));
    };
    if (within(m_window->headerBar()))
        return Ribbon;
    if (within(m_window->taskPaneDock()))
        return TaskPane;
    if (within(m_window->mdiArea()))
        return Sheet;
    return NoRegion;
}

KRegionKeys::Region KRegionKeys::currentRegion() const
{
    return regionOf(QApplication::focusWidget());
}

QWidget* KRegionKeys::taskPaneTarget() const
{
    QDockWidget* dock = m_window->taskPaneDock();
    if (!dock || !dock->isVisible() || !dock->widget() || !dock->widget()->isVisible())
        return nullptr;
    // Back where the focus was in the pane, else its first page or control; its tab bar
    // only when there is nothing else.
    QWidget* last = dock->widget()->focusWidget();
    // The remembered widget may have been hidden or disabled since. A tab bar is turned down here
    // so that the walk below can find a page first.
    if (last && dock->isAncestorOf(last) && takesKeyboardFocus(last) &&
        !qobject_cast<QTabBar*>(last))
        return last;
    QWidget* tabBar = nullptr;
    QWidget* w = m_window;
    // The focus chain is a ring, so the walk ends back at the window. A continue still evaluates
    // the loop condition.
    do {
        w = w->nextInFocusChain();
        if (!dock->isAncestorOf(w) || !takesKeyboardFocus(w))
            continue;
        if (!qobject_cast<QTabBar*>(w))
            return w;
        if (!tabBar)
            tabBar = w;
    } while (w != m_window);
    return tabBar;
}

bool KRegionKeys::isShown(Region region) const
{
    switch (region) {
    case Sheet:
        return m_window->subWindowOf(m_window->activeDocument()) != nullptr;
    case Ribbon:
        return m_window->headerBar() && m_window->headerBar()->isVisible();
    case TaskPane:
        return taskPaneTarget() != nullptr;
    case NoRegion:
        break;
    }
    return false;
}

bool KRegionKeys::focusRegion(Region region)
{
    // The cases below dereference the sub-window, header bar and pane target unchecked, relying on
    // this test.
    if (!isShown(region))
        return false;
    switch (region) {
    case Sheet: {
        KxSubWindow* sheet = m_window->subWindowOf(m_window->activeDocument());
        QWidget* target = sheet->grid() ? static_cast<QWidget*>(sheet->grid()) : sheet;
        target->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    case Ribbon:
        m_window->headerBar()->focusTabBar();
        return true;
    case TaskPane:
        taskPaneTarget()->setFocus(Qt::ShortcutFocusReason);
        return true;
    case NoRegion:
        break;
    }
    return false;
}

void KRegionKeys::cycle(int step)
{
    const int count = 3;
    int at = currentRegion();
    if (at == NoRegion)
        at = step > 0 ? -1 : count; // from outside: the first (or last) region
    // C++ % keeps the sign, so count is added back: from Sheet (0) with step -1, -1 becomes 2,
    // TaskPane. From outside, step 1 starts at -1 and reaches 0, step -1 starts at 3 and reaches
    // 2. The last round returns to the starting region.
    for (int i = 1; i <= count; ++i) {
        const int next = ((at + step * i) % count + count) % count;
        if (focusRegion(Region(next)))
            return;
    }
}

void KRegionKeys::toggleRibbon()
{
    if (currentRegion() == Ribbon)
        focusRegion(Sheet);
    else
        focusRegion(Ribbon);
}

bool KRegionKeys::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != m_window)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Alt) {
            // Ctrl+Alt or Shift+Alt does not count as Alt alone, and an auto-repeated press clears
            // the flag, so holding Alt down does not toggle.
            m_altAlone = !key->isAutoRepeat() && !(mods & ~Qt::AltModifier);
            return false;
        }
        // Another key while Alt is down makes it a combination; its release must not toggle the
        // ribbon.
        m_altAlone = false;
        if (key->key() == Qt::Key_F6 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            cycle(mods == Qt::ShiftModifier ? -1 : 1);
            return true;
        }
        if (key->key() == Qt::Key_F10 && mods == Qt::NoModifier) {
            toggleRibbon();
            return true;
        }
        return false;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Alt || !m_altAlone)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != m_window)
            return false;
        // Cleared before toggling, so one press of Alt toggles once.
        m_altAlone = false;
        toggleRibbon();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::WindowDeactivate:
        // Alt as part of something else (Alt+click, Alt+Tab away): not a key of its own.
        m_altAlone = false;
        return false;
    default:
        return false;
    }
}
