/*
 * Shows the packages as rows of a scrolling list and turns clicks and keys into requests to run
 * one. The model supplies title rows and package rows, and isPackage() tells them apart on each
 * input path, so a title is neither run nor highlighted. The highlighted row is kept in the
 * delegate; highlight() changes it here, whether the pointer, the keyboard or a model reset asks.
 * The model has to be filled before focusFirstPackage() can find a row.
 */
#include "opensdk/launch/kapppackagelistview.h"

#include "klitestyle.h"
#include "opensdk/launch/kapppackagedelegate.h"
#include "opensdk/launch/kapppackagelistmodel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

KAppPackageListView::KAppPackageListView(QWidget* parent)
    : QListView(parent), m_model(new KAppPackageListModel(this)),
      m_delegate(new KAppPackageDelegate(this))
{
    setObjectName(QStringLiteral("packageList"));
    QFont f = font();
    f.setPixelSize(KLiteStyle::dpiScaled(12));
    f.setFamily(QStringLiteral("Microsoft YaHei"));
    setFont(f);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(KLiteStyle::dpiScaled(20));
    // Without a selection the current index still moves, so the keyboard has a place while the
    // delegate's highlight does the showing.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Move events otherwise come only while a button is held, and the highlight would not follow a
    // free pointer.
    setMouseTracking(true);
    setUniformItemSizes(false);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (isPackage(index))
            emit runApp(m_model->infoAt(index.row()));
    });
    // A new list has nothing under the pointer yet.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { highlight(-1); });
}

KAppPackageListView::~KAppPackageListView() = default;

void KAppPackageListView::setTitleColor(const QColor& color)
{
    m_delegate->setTitleColor(color);
    viewport()->update();
}

int KAppPackageListView::highlightedRow() const
{
    return m_delegate->highlightedRow();
}

bool KAppPackageListView::focusFirstPackage()
{
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QModelIndex index = m_model->index(r);
        if (!isPackage(index))
            continue;
        setCurrentIndex(index);
        highlight(r);
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

bool KAppPackageListView::isPackage(const QModelIndex& index) const
{
    return index.isValid() &&
           index.data(KAppPackageListModel::KindRole).toInt() == KAppPackageListModel::PackageRow;
}

// Asks to repaint just the rows that change: going from row 3 to 5 updates both, going from 3 to
// -1 updates row 3 alone. An unchanged row returns early, so pointer moves within one card ask for
// nothing here.
void KAppPackageListView::highlight(int row)
{
    const int old = m_delegate->highlightedRow();
    if (old == row)
        return;
    m_delegate->setHighlightedRow(row);
    for (int r : {old, row})
        if (r >= 0)
            viewport()->update(visualRect(m_model->index(r)));
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void KAppPackageListView::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // The whole row counts, shadow margins included, as the card's widget did.
    highlight(isPackage(index) ? index.row() : -1);
    QListView::mouseMoveEvent(event);
}

bool KAppPackageListView::viewportEvent(QEvent* event)
{
    // The pointer leaving the list (or going onto its scroll bar) takes the shadow away.
    if (event->type() == QEvent::Leave)
        highlight(-1);
    return QListView::viewportEvent(event);
}

void KAppPackageListView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (isPackage(currentIndex())) {
            emit runApp(m_model->infoAt(currentIndex().row()));
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    // The base class moves the current index through moveCursor(), so the highlight can follow it
    // only afterwards.
    QListView::keyPressEvent(event);
    if (isPackage(currentIndex()))
        highlight(currentIndex().row());
}

QModelIndex KAppPackageListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // The keyboard goes from package to package; titles are passed over.
    QModelIndex index = QListView::moveCursor(action, modifiers);
    // Steps on in the direction of travel. With titles at rows 0 and 2 and packages at 1 and 3, a
    // move down that lands on 2 goes on to 3; a move up from 1 that lands on 0 runs out of rows,
    // and the current package stays.
    const bool down =
        action != MoveUp && action != MovePageUp && action != MovePrevious && action != MoveLeft;
    while (index.isValid() && !isPackage(index)) {
        const QModelIndex next = m_model->index(index.row() + (down ? 1 : -1));
        if (!next.isValid())
            return isPackage(currentIndex()) ? currentIndex() : QModelIndex();
        index = next;
    }
    return index;
}
