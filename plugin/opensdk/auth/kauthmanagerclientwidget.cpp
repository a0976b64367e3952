/*
 * Shows an app's recorded privileges as rows with switches and turns clicks on them into
 * authStateChanged() signals. refresh() reads the manager's list for the current user, discards
 * the old rows and builds new ones, so the record, not the widgets, decides what is shown.
 * Switching on is signalled at once; switching off goes through a queued question in
 * askSwitchOff() first. initUi() has to run before refresh(), which does nothing while there is no
 * list. Rows, and even this widget, can go away while the question is open, so the code around it
 * holds guarded pointers.
 */
#include "kauthmanagerclientwidget.h"

#include "kauthaccount.h"
#include "kauthbuttonstyle.h"
#include "kauthlistviewitem.h"
#include "kauthmanagerdlg.h"
#include "kauthtables.h"
#include "kdrawhelper.h"
#include "kliteaccessible.h"
#include "kliteconfirmdlg.h"
#include "klitestyle.h"
#include "revavavaauthmanager.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{

QString background()
{
    return QLatin1String(KDrawHelper::Prop_Background);
}

// Joins the background property's name and the state with a hyphen to form the theme key, and
// returns the colour's name ready for a style sheet. A theme without that key gives def.
QString stateColor(const QString& cls, const char* state, const QColor& def)
{
    return KDrawHelper::getColorFromTheme(cls, QStringLiteral("%1-%2").arg(background(), state),
                                          def)
        .name();
}

} // namespace

KAuthManagerClientWidget::KAuthManagerClientWidget(QWidget* parent, KFrameWindow* window)
    : KFrameClientWidget(parent, window)
{
    // The signal may arrive before initUi(): applyTheme() then stops at the flag and refresh() at
    // the missing list.
    if (window)
        connect(window, &KFrameWindow::themeChanged, this,
                &KAuthManagerClientWidget::onThemeChanged);
}

KAuthManagerClientWidget::~KAuthManagerClientWidget() = default;

KAuthManagerDlg* KAuthManagerClientWidget::dialog() const
{
    // Null when the main window is of another class, so callers check the result before they use
    // it.
    return qobject_cast<KAuthManagerDlg*>(mainwindow());
}

void KAuthManagerClientWidget::initUi()
{
    if (m_initialised)
        return;
    // Set before the widgets exist because applyTheme(), called at the end, returns at once while
    // the flag is false. By then both the header and the list must have been created.
    m_initialised = true;
    m_themeClass = KDrawHelper::getObjectThemeClassName(mainwindow(),
                                                        QStringLiteral("KAuthManagerClientWidget"));
    // The name is copied once, here. The dialog must have been given it before this call, or the
    // header goes on quoting an empty name.
    if (KAuthManagerDlg* dlg = dialog())
        m_appName = dlg->appName();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(KLiteStyle::dpiScaledMargins(24, 6, 0, 24));
    column->setSpacing(0);

    m_header = new QLabel(this);
    m_header->setFixedSize(KLiteStyle::dpiScaledSize(330, 20));
    column->addWidget(m_header);
    column->addStretch();

    m_list = new QListWidget(this);
    m_list->setFrameStyle(0);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFixedHeight(KLiteStyle::dpiScaled(130));
    m_list->setProperty(KDrawHelper::ObjectThemeClassName,
                        m_themeClass + QStringLiteral("-ListView"));
    // Tab goes from switch to switch; the list's own cursor would only stop on the
    // empty item under each row.
    m_list->setFocusPolicy(Qt::NoFocus);
    KLiteAccessible::setItemWidgetsAccessible(m_list);
    column->addWidget(m_list);
    applyTheme();
}

void KAuthManagerClientWidget::applyTheme()
{
    if (!m_initialised)
        return;
    m_header->setStyleSheet(opensdk::labelStyle(m_themeClass));

    const QString list = m_themeClass + QStringLiteral("-ListView");
    const QString item = list + QStringLiteral("-Item");
    // Each colour falls back on the one before it: the list on white, an item on the list, and the
    // hovered and selected states on the plain item. A theme that sets just the list's background
    // therefore gives a uniform list.
    const QColor listBack =
        KDrawHelper::getColorFromTheme(list, background(), QColor(0xff, 0xff, 0xff));
    const QColor itemBack = KDrawHelper::getColorFromTheme(item, background(), listBack);
    m_list->setStyleSheet(
        QStringLiteral("QListView { border:none;background:%1;outline:0px;}QListView::item{"
                       "background:%2}QListView::item:hover{background:%3}QListView::item:"
                       "selected{background:%4}")
            .arg(listBack.name(), itemBack.name(), stateColor(item, "hover", itemBack),
                 stateColor(item, "selected", itemBack)));

    const QString scroll = list + QStringLiteral("-Scroll");
    const int handleWidth = KLiteStyle::dpiScaled(
        KDrawHelper::getHintFromTheme(scroll, QStringLiteral("handle-width"), 6));
    const int paddingRight = KLiteStyle::dpiScaled(
        KDrawHelper::getHintFromTheme(scroll, QStringLiteral("handle-padding-right"), 0));
    const int handleHeight = KLiteStyle::dpiScaled(
        KDrawHelper::getHintFromTheme(scroll, QStringLiteral("handle-height"), 40));
    auto color = [&scroll](const QString& prop) {
        return KDrawHelper::getColorFromTheme(scroll, prop, QColor(Qt::black)).name();
    };
    // Each arg() call fills the lowest numbers still open, so the order of the calls must follow
    // the numbering: width %1, radius %2, padding %3, four colours %4 to %7, minimum height %8.
    // The radius is half of what the padding leaves of the width: with the default hints 6 and 0,
    // unscaled, (6 - 0) / 2 = 3, which gives the handle round ends.
    m_list->verticalScrollBar()->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical{width:%1px;background:%4;padding-right:%3px}QScrollBar::handle:"
            "vertical{width:%1px;background:%5; min-height:%8px;border-radius:%2px}QScrollBar::"
            "handle:vertical:hover{background:%6;}QScrollBar::add-page:vertical,QScrollBar::sub-"
            "page:vertical{background:%7;border-radius:%2px}QScrollBar::add-line:vertical{height:"
            "1px; border:none;subcontrol-position: bottom;}QScrollBar::sub-line:vertical{height:"
            "1px; border:none;subcontrol-position: top;}")
            .arg(handleWidth)
            .arg((handleWidth - paddingRight) / 2)
            .arg(paddingRight)
            .arg(color(background()), color(QStringLiteral("handle-background")),
                 color(QStringLiteral("handle-background-hover")),
                 color(QStringLiteral("page-background")))
            .arg(handleHeight));
}

void KAuthManagerClientWidget::onThemeChanged()
{
    applyTheme();
    // The rows take their look when they are built.
    refresh();
}

// Goes through the items, so the order is that of the list. An item whose widget is missing or of
// another class is skipped, and before initUi() the result is empty.
QList<KAuthListViewItem*> KAuthManagerClientWidget::rows() const
{
    QList<KAuthListViewItem*> result;
    if (!m_list)
        return result;
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto* row = qobject_cast<KAuthListViewItem*>(m_list->itemWidget(m_list->item(i))))
            result.append(row);
    }
    return result;
}

void KAuthManagerClientWidget::refresh()
{
    KAuthManagerDlg* dlg = dialog();
    REvavAvaAuthManager* manager = dlg ? dlg->authManager() : nullptr;
    if (!manager || !m_list)
        return;
    // A copy, used by both passes below, so labels and states come from the same reading of the
    // record.
    const AuthList grants = manager->authList(opensdk::currentUserId());

    // The switch the user was on comes back with the new rows: the keyboard stays on
    // it, instead of falling onto whatever follows it in the window.
    QString focusedScope;
    // The window's focusWidget() is the child that would get the focus on activation, so the place
    // is remembered even while another window, such as the question box, is the active one.
    const QWidget* focused = mainwindow() ? mainwindow()->focusWidget() : nullptr;
    for (KAuthListViewItem* row : rows())
        if (focused && row->isAncestorOf(focused))
            focusedScope = row->scope();

    // Has to come before clear(), since the rows are found through their items. Deletion waits for
    // the event loop, and hiding takes the old row off the screen until then.
    for (int i = 0; i < m_list->count(); ++i) {
        if (QWidget* row = m_list->itemWidget(m_list->item(i))) {
            // A row may be inside its own signal (the switch-off question): never now.
            row->disconnect(this);
            row->hide();
            row->deleteLater();
        }
    }
    m_list->clear();

    const QString rowClass = m_themeClass + QStringLiteral("-ListView-Item");
    QList<KAuthListViewItem*> added;
    for (const AuthItem& grant : grants) {
        const QString label = opensdk::scopeLabel(grant.scope);
        // A scope without a label gets no row. Since the header looks at the rows added, a record
        // made up of such scopes reads as an app that uses no privilege.
        if (grant.scope.isEmpty() || label == QLatin1String("undefined"))
            continue;
        auto* item = new QListWidgetItem(m_list);
        item->setSizeHint(KLiteStyle::dpiScaledSize(356, 28));
        item->setData(Qt::AccessibleTextRole, label);
        auto* row = new KAuthListViewItem(grant.scope, label, this);
        // The row looks up its theme class when it is built, which happens as soon as it is put
        // into a visible list, so the property must be set before setItemWidget().
        row->setProperty(KDrawHelper::ObjectThemeClassName, rowClass);
        connect(row, &KAuthListViewItem::stateChanged, this,
                &KAuthManagerClientWidget::onItemStateChanged);
        m_list->setItemWidget(item, row);
        // Read as a list item called by its privilege.
        row->setAccessibleName(label);
        added.append(row);
    }
    // The rows are already connected, but setState() emits nothing, so filling them in does not
    // look like clicks. A recorded state of 1 gives Qt::Checked and any other value Qt::Unchecked.
    // If a scope is recorded twice, both rows take the state of its first record.
    for (KAuthListViewItem* row : qAsConst(added)) {
        int state = Qt::Unchecked;
        for (const AuthItem& grant : grants) {
            if (grant.scope == row->scope()) {
                state = grant.state == 1 ? Qt::Checked : Qt::Unchecked;
                break;
            }
        }
        row->setState(state);
        // With no row focused before, focusedScope is empty and matches nothing, because empty
        // scopes were skipped above; the focus is then left alone.
        if (row->scope() == focusedScope)
            row->focusSwitch();
    }
    updateHeader(added.isEmpty());
}

void KAuthManagerClientWidget::updateHeader(bool empty)
{
    if (!m_header)
        return;
    const QString text = empty ? tr("\"%1\" does not use any privilege").arg(m_appName)
                               : tr("Allow \"%1\" to use your following privileges").arg(m_appName);
    // The style sheet's font is the one shown: take it before measuring.
    m_header->ensurePolished();
    // The label has a fixed width, so a long text loses its middle and keeps both ends; the
    // tooltip carries it in full.
    m_header->setText(m_header->fontMetrics().elidedText(text, Qt::ElideMiddle, m_header->width()));
    m_header->setToolTip(text);
    // The whole header, never cut, names the list and the header itself.
    m_header->setAccessibleName(text);
    m_list->setAccessibleName(text);
}

void KAuthManagerClientWidget::onItemStateChanged(int state)
{
    // sender() is valid just while a row's signal is being delivered; a direct call of this slot
    // finds no row and does nothing.
    auto* sender = qobject_cast<KAuthListViewItem*>(this->sender());
    if (!sender)
        return;
    // The row, scope and app id are collected now because the question is asked later, when
    // sender() no longer works and a refresh may have deleted the row.
    QPointer<KAuthListViewItem> row(sender);
    KAuthManagerDlg* dlg = dialog();
    const QString appId = dlg ? dlg->appId() : QString();
    const QString scope = row->scope();
    const QString key = opensdk::scopeEventKey(scope);
    const QString click = QStringLiteral("click");
    const QString buttonName = QStringLiteral("buttonname");
    const QString data1 = QStringLiteral("data1");

    if (state == Qt::Checked) {
        opensdk::postTabAppEvent(click, appId, buttonName, QStringLiteral("authopen"), data1, key);
        emit authStateChanged(scope, true);
        return;
    }
    // Qt::PartiallyChecked is ignored. For Qt::Unchecked nothing is signalled yet: the switch
    // already looks off, but the record stays as it is until the question is answered.
    if (state != Qt::Unchecked)
        return;

    opensdk::postTabAppEvent(click, appId, buttonName, QStringLiteral("authclose"), data1, key);
    opensdk::postTabAppEvent(QStringLiteral("show"), appId, QStringLiteral("pagename"),
                             QStringLiteral("authcloseconfirm"), data1, key);
    // Asked from the event loop, not from inside the switch's own click: while the box
    // runs, a refresh deletes the rows, and a switch must not be deleted under its click.
    QMetaObject::invokeMethod(
        this, [this, row, scope, appId] { askSwitchOff(row, scope, appId); }, Qt::QueuedConnection);
}

void KAuthManagerClientWidget::askSwitchOff(QPointer<KAuthListViewItem> row, const QString& scope,
                                            const QString& appId)
{
    // Closed in the meantime (a logout): nobody to ask.
    if (!mainwindow() || !mainwindow()->isVisible())
        return;
    const QString key = opensdk::scopeEventKey(scope);
    const QString click = QStringLiteral("click");
    const QString buttonName = QStringLiteral("buttonname");
    const QString data1 = QStringLiteral("data1");
    // The box runs its own event loop: a refresh may delete the row and a logout the
    // whole dialog before it returns.
    QPointer<KAuthManagerClientWidget> self(this);
    const int role = KLiteConfirmDlg::information(
        mainwindow(), tr("Closing Authorization"),
        tr("Closing authorization will affect the normal use of some functions. Are you sure to "
           "cancel?"),
        0x0C, QIcon());
    if (!self)
        return;
    // After a yes the row needs no change, as it has looked off since the click. Any other result,
    // not just a pressed cancel button, counts as a refusal.
    if (role == KLiteConfirmDlg::YesRole) {
        opensdk::postTabAppEvent(click, appId, buttonName, QStringLiteral("closeconfirmyes"), data1,
                                 key);
        emit authStateChanged(scope, false);
        return;
    }
    opensdk::postTabAppEvent(click, appId, buttonName, QStringLiteral("closeconfirmcancel"), data1,
                             key);
    // Puts the switch back silently, so this does not pass for a click on "on". If a refresh has
    // deleted the row, its successor already took its state from the record.
    if (row)
        row->setState(Qt::Checked);
}

void KAuthManagerClientWidget::onLoginStatusChanged()
{
    // Login type 1 leaves the dialog open and any other value closes it. A question still queued
    // at that moment is dropped by the visibility check in askSwitchOff().
    if (opensdk::currentLoginInfo().loginType == 1)
        return;
    if (KFrameWindow* w = mainwindow())
        w->close();
}

void KAuthManagerClientWidget::onNotifyAuthChanged()
{
    refresh();
}
