/*
 * Runs a main window's ribbon, its workbook sub-windows and the news of which workbook is active.
 * The ribbon is filled one event-loop turn after the first show, with commands that hold their
 * action and enabling rule as functions and take their enabled state on a refresh. Adding,
 * removing and activating a document end in onSubWindowActivated(), which compares the active
 * document with the last one reported and sends out title, signal and application notice only on a
 * change. Closing the window hands its workbooks to the application one by one.
 */
#include "kmainwindow.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QPainter>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <functional>

#include "kapplication.h"
#include "kappskin.h"
#include "kcommands.h"
#include "kcoredocumentimpl.h"
#include "klistcommand.h"
#include "kmdiarea.h"
#include "kpaintedicon.h"
#include "krbtabcommand.h"
#include "krbtabwidget.h"
#include "kregionkeys.h"

// Without the task-pane framework linked in, windows have no container.
__attribute__((weak)) KxTaskPaneContainer* zeoCreateTaskPaneContainer(KxMainWindow*)
{
    return nullptr;
}

namespace
{

// The host's own buttons: what they do and when they are enabled.
class KHostCommand : public KTriggerCommand
{
public:
    // Both functions are kept for the command's lifetime, so whatever they capture must stay valid
    // for as long as the command can be updated or triggered.
    KHostCommand(QObject* host, QObject* parent, const QString& id, const QString& text,
                 std::function<void()> action, std::function<bool()> enabled = {})
        : KTriggerCommand(host, parent), m_action(std::move(action)),
          m_enabledFn(std::move(enabled))
    {
        setProperty("id", id);
        setText(text);
    }
    void update() override
    {
        // Without a rule the enabled state is left alone; Open and the skin buttons rely on this.
        if (m_enabledFn)
            setEnabled(m_enabledFn());
    }
    void onTriggered() override
    {
        if (m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
    std::function<bool()> m_enabledFn;
};

// The group takes its host from the tab and is named before it is added, so listeners to the tab's
// change signal find it with its text.
KListCommand* addGroup(KListCommand* tab, const QString& text)
{
    auto* group = new KListCommand(tab->host(), tab);
    group->setText(text);
    tab->addSubCommand(group);
    return group;
}

} // namespace

// ---- KMainWindow

KMainWindow::KMainWindow(QWidget* parent) : QMainWindow(parent), m_commands(new KCommands(this))
{
    if (auto* app = KApplication::instance())
        app->addMainWindow(this);
    connect(m_commands, &KCommands::commandAdded, this, [] {
        if (auto* app = KxApplication::instance())
            app->requestCommandRefresh();
    });
}

KMainWindow::~KMainWindow()
{
    // The derived part of the window is already destroyed here, so the application must treat the
    // pointer as a plain KMainWindow at most.
    if (auto* app = KApplication::instance())
        app->removeMainWindow(this);
}

QWidget* KMainWindow::dialogParentWidget()
{
    return this;
}

QWidget* KMainWindow::pluginParentWidget()
{
    return this;
}

void KMainWindow::updateCommands()
{
    // Each command once, even when it is both in the ribbon and the registry.
    QSet<KCommand*> seen;
    if (m_headerBar) {
        const auto cmds = m_headerBar->allCommands();
        QList<QPointer<KCommand>> guarded;
        // An update() may delete other commands, so the list is turned into guarded pointers
        // before the first call and dead ones are skipped.
        for (KCommand* c : cmds)
            guarded << c;
        for (const QPointer<KCommand>& c : guarded)
            if (c) {
                // Marked before update(), because the pointer may no longer be valid afterwards.
                seen.insert(c.data());
                c->update();
            }
    }
    for (const QString& id : m_commands->ids()) {
        // Looked up by id when its turn comes, and a null answer is skipped, so an earlier
        // update() may have removed it.
        KCommand* c = m_commands->command(id);
        if (c && !seen.contains(c)) {
            seen.insert(c);
            c->update();
        }
    }
}

void KMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The ribbon is built once the window is on screen, as the real host does.
    if (!m_headerBar && !m_headerBarScheduled) {
        // m_headerBar stays null until the timer fires, so this flag is what keeps a hide and
        // second show in between from scheduling a second ribbon.
        m_headerBarScheduled = true;
        QTimer::singleShot(0, this, &KMainWindow::buildHeaderBar);
    }
}

void KMainWindow::populateHeaderBar(KRbTabWidget*) {}

// Runs from the event loop, after construction, so the virtual populateHeaderBar() reaches the
// derived class. headerBar() still answers null while the tabs are being added. The render comes
// before the signal, so listeners find the host's tabs and buttons already made; what they add
// themselves is rendered on a later turn.
void KMainWindow::buildHeaderBar()
{
    auto* bar = new KRbTabWidget(this, this);
    populateHeaderBar(bar);
    setMenuWidget(bar);
    m_headerBar = bar;
    bar->renderNow();
    emit headerBarReady(bar);
    if (auto* app = KxApplication::instance())
        app->requestCommandRefresh();
}

// ---- KxMainWindow

KxMainWindow::KxMainWindow(QWidget* parent)
    : KMainWindow(parent), m_mdi(new KMdiArea(this)),
      m_taskPaneDock(new QDockWidget(tr("Task Pane"), this)), m_regionKeys(new KRegionKeys(this))
{
    setWindowTitle(QStringLiteral("sheetapp"));
    setCentralWidget(m_mdi);
    m_taskPaneDock->setObjectName(QStringLiteral("KxTaskPaneDock"));
    m_taskPaneDock->setAllowedAreas(Qt::RightDockWidgetArea | Qt::LeftDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, m_taskPaneDock);
    m_taskPaneDock->hide();
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &KxMainWindow::onSubWindowActivated);
    // Called once the dock exists and has its place, so the function can put its container there.
    // A null answer is kept as it is.
    m_taskpaneContainer = zeoCreateTaskPaneContainer(this);
    // The task-pane area starts closed: hidden explicitly, so showing the window does
    // not show the container (and with it the dock) until a pane is activated.
    if (QWidget* content = m_taskPaneDock->widget())
        content->hide();
    m_taskPaneDock->hide();
    // Announced last, when the MDI area, dock and region keys are all set and a listener can use
    // them.
    if (auto* app = KApplication::instance())
        app->announceMainWindow(this);
}

KxMainWindow::~KxMainWindow()
{
    // No keys to watch for a window on its way out.
    delete m_regionKeys;
    m_regionKeys = nullptr;
    // Sub-windows release their views before the window's members go.
    delete m_mdi;
    // Cleared so that getActiveCoreView() and subWindowOf() answer null if something asks during
    // the rest of the teardown.
    m_mdi = nullptr;
    if (KxApplication::currentMainWindow() == this)
        KxApplication::setCurrentMainWindow(nullptr);
}

IKView* KxMainWindow::getActiveCoreView() const
{
    if (!m_mdi)
        return nullptr;
    // currentSubWindow() also answers while the window is not the active one.
    QMdiSubWindow* sub = m_mdi->currentSubWindow();
    // With no current sub-window the last one in the list stands in: for A, B and C that is C. The
    // answer is null only when the list is empty or the chosen sub-window does not hold a
    // KxSubWindow.
    if (!sub) {
        const auto list = m_mdi->subWindowList();
        sub = list.isEmpty() ? nullptr : list.last();
    }
    auto* view = sub ? qobject_cast<KxSubWindow*>(sub->widget()) : nullptr;
    return view ? view->coreView() : nullptr;
}

IKCoreDocument* KxMainWindow::activeDocument() const
{
    IKView* view = getActiveCoreView();
    return view ? view->getDocument() : nullptr;
}

KxSubWindow* KxMainWindow::subWindowOf(IKCoreDocument* document) const
{
    if (!m_mdi || !document)
        return nullptr;
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (auto* w = qobject_cast<KxSubWindow*>(sub->widget()))
            if (w->coreDocument() == document)
                return w;
    return nullptr;
}

KxSubWindow* KxMainWindow::addDocument(IKCoreDocument* document)
{
    KCoreDocument* doc = nullptr;
    // The sub-window needs the implementation class, so the interface pointer is matched against
    // the open workbooks. The cast comes before the comparison because the interface part may sit
    // at another address than the object.
    if (auto* app = KxApplication::instance())
        for (KCoreDocument* d : app->workbooks())
            if (static_cast<IKCoreDocument*>(d) == document)
                doc = d;
    // A document already shown here gives its existing sub-window, without activating it; one the
    // application does not list gives null unless it is shown here.
    if (!doc || subWindowOf(document))
        return subWindowOf(document);
    auto* content = new KxSubWindow(doc);
    QMdiSubWindow* sub = m_mdi->addSubWindow(content);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(doc->fileName());
    sub->showMaximized();
    m_mdi->setActiveSubWindow(sub);
    setWindowTitle(QStringLiteral("%1 - sheetapp").arg(doc->fileName()));
    // Called directly so the change is reported before returning, whether or not the area has
    // signalled it. A repeated call finds the same document in m_lastActive and does nothing.
    onSubWindowActivated(sub);
    return content;
}

bool KxMainWindow::removeDocument(IKCoreDocument* document)
{
    KxSubWindow* content = subWindowOf(document);
    if (!content)
        return false;
    // Fetched first, because removeSubWindow() on the inner widget takes it out of its frame and
    // leaves the frame in the area. Both are then deleted here. Deleting sends no close event, so
    // KxSubWindow::closeEvent() does not ask the application to close the workbook again.
    auto* sub = qobject_cast<QMdiSubWindow*>(content->parentWidget());
    m_mdi->removeSubWindow(content);
    delete content;
    delete sub;
    const auto rest = m_mdi->subWindowList();
    if (!rest.isEmpty() && !m_mdi->currentSubWindow())
        m_mdi->setActiveSubWindow(rest.last());
    onSubWindowActivated(m_mdi->currentSubWindow());
    return true;
}

bool KxMainWindow::activateDocument(IKCoreDocument* document)
{
    KxSubWindow* content = subWindowOf(document);
    if (!content)
        return false;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(content->parentWidget())) {
        m_mdi->setActiveSubWindow(sub);
        onSubWindowActivated(sub);
    }
    return true;
}

QString KxMainWindow::skinCaption(const QString& name)
{
    // The shown names of the host's skins; a skin added later shows its own name.
    static const struct {
        const char* name;
        const char* caption;
    } captions[] = {{"classic", QT_TR_NOOP("Classic")},
                    {"blossom", QT_TR_NOOP("Blossom")},
                    {"midnight_dark", QT_TR_NOOP("Midnight dark")},
                    {"graphite_dark", QT_TR_NOOP("Graphite dark")}};
    for (const auto& c : captions)
        if (name == QLatin1String(c.name))
            return tr(c.caption);
    QString caption = name;
    // For a name outside the table, "ocean_blue" becomes "Ocean blue". An empty name stays empty,
    // as it has no first character to raise.
    caption.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!caption.isEmpty())
        caption[0] = caption[0].toUpper();
    return caption;
}

void KxMainWindow::populateHeaderBar(KRbTabWidget* headerBar)
{
    auto* tabs = qobject_cast<KListCommand*>(headerBar->command());
    auto* app = KxApplication::instance();
    if (!tabs || !app)
        return;
    auto* home = new KRbTabCommand(this, tabs);
    home->setText(tr("Home"));
    home->setProperty("id", QStringLiteral("home"));
    tabs->addSubCommand(home);
    KListCommand* book = addGroup(home, tr("Workbook"));
    auto* open = new KHostCommand(this, book, QStringLiteral("open"), tr("Open"), [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Open Workbook"), QString(),
                                                          tr("Workbooks (*.xlsx)"));
        // A cancelled dialog gives an empty path, and nothing is opened.
        if (!path.isEmpty())
            if (auto* a = KxApplication::instance())
                a->openWorkbook(path, this);
    });
    open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    book->addSubCommand(open);
    auto* close = new KHostCommand(
        this, book, QStringLiteral("close"), tr("Close"),
        [this] {
            // The active document is read at the click, not when the button is made, so the action
            // follows the user between workbooks.
            if (auto* a = KxApplication::instance())
                a->closeWorkbook(activeDocument());
        },
        [this] { return activeDocument() != nullptr; });
    close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    book->addSubCommand(close);
    // The active workbook into the next main window (a new one when this is the only one).
    auto* move = new KHostCommand(
        this, book, QStringLiteral("move"), tr("Move to Another Window"),
        [this] {
            if (auto* a = KxApplication::instance())
                a->moveWorkbook(activeDocument());
        },
        [this] { return activeDocument() != nullptr; });
    move->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    book->addSubCommand(move);

    auto* view = new KRbTabCommand(this, tabs);
    view->setText(tr("View"));
    view->setProperty("id", QStringLiteral("view"));
    tabs->addSubCommand(view);
    KListCommand* skins = addGroup(view, tr("Skin"));
    for (const QString& name : KAppSkin::availableSkins()) {
        const QString caption = skinCaption(name);
        // The name is captured by value because the button outlives this loop.
        auto* cmd = new KHostCommand(this, skins, QStringLiteral("skin_") + name, caption, [name] {
            if (KAppSkin* s = KApplication::skin())
                s->setCurSkinName(name);
        });
        // A swatch of the skin's window and accent colours, drawn at the screen's scale.
        KAppSkin preview;
        preview.setCurSkinName(name);
        // The painter keeps its own copy of the palette, since the preview skin is gone at the end
        // of this pass.
        const QPalette colors = preview.palette();
        cmd->setIcon(paintedIcon([colors](QPainter* painter, const QRectF& box, QIcon::Mode) {
            // The swatch is laid out on a 24-unit grid. In a box 48 wide a unit is 2, so the
            // accent band starts 8 in from the left and top and measures 32 by 12.
            const qreal unit = box.width() / 24.0;
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->fillRect(box, colors.color(QPalette::Window));
            painter->setPen(QPen(colors.color(QPalette::Mid), unit));
            // A pen is centred on its path, so pulling the rectangle in by half a pen width keeps
            // the border inside the box.
            painter->drawRect(box.adjusted(unit / 2, unit / 2, -unit / 2, -unit / 2));
            painter->fillRect(QRectF(box.x() + 4 * unit, box.y() + 4 * unit, 16 * unit, 6 * unit),
                              colors.color(QPalette::Highlight));
        }));
        skins->addSubCommand(cmd);
    }
}

void KxMainWindow::closeEvent(QCloseEvent* event)
{
    // Closing a window closes its workbooks (filters hear of each).
    if (auto* app = KxApplication::instance()) {
        // Collected first, because closing a workbook removes its sub-window from the list being
        // walked.
        QList<IKCoreDocument*> docs;
        for (QMdiSubWindow* sub : m_mdi->subWindowList())
            if (auto* w = qobject_cast<KxSubWindow*>(sub->widget()))
                docs << w->coreDocument();
        for (IKCoreDocument* d : docs)
            app->closeWorkbook(d);
    }
    QMainWindow::closeEvent(event);
}

void KxMainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // This event comes on losing activation too; the check keeps only the gain, so the current
    // main window stays set when the user leaves.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        if (auto* app = KxApplication::instance(); app && app->followsFocus())
            KxApplication::setCurrentMainWindow(this);
}

void KxMainWindow::onSubWindowActivated(QMdiSubWindow* window)
{
    // The area reports null while the application is inactive: the current
    // sub-window stays what it was then.
    IKCoreDocument* doc = activeDocument();
    if (!window && doc)
        return;
    if (doc == m_lastActive)
        return;
    // Stored before anything is sent out, so a listener that activates another document is
    // compared with this one. The pointer is only compared, never followed.
    m_lastActive = doc;
    if (auto* sub = m_mdi->currentSubWindow())
        setWindowTitle(QStringLiteral("%1 - sheetapp").arg(sub->windowTitle()));
    else
        setWindowTitle(QStringLiteral("sheetapp"));
    emit activeDocumentChanged(doc);
    if (auto* app = KxApplication::instance())
        app->onWindowActiveDocumentChanged(this);
}
