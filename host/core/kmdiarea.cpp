#include "kmdiarea.h"

#include "kunknownimpl.h"
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kapplication.h"
#include "kcoredocumentimpl.h"
#include "kxlsxreader.h"

// The view of one sub-window; it holds its own reference on the document, so a view
// a plug-in keeps a little longer still answers.
class KCoreView final : public KUnknownImpl<IKView>
{
public:
    explicit KCoreView(IKCoreDocument* doc) : m_doc(doc) { m_doc->AddRef(); }

    IKCoreDocument* getDocument() override { return m_doc; }

private:
    ~KCoreView() override { m_doc->Release(); }
    IKCoreDocument* m_doc;
};

KMdiArea::KMdiArea(QWidget* parent) : QMdiArea(parent)
{
    setViewMode(QMdiArea::TabbedView);
    setDocumentMode(true);
    setTabsMovable(true);
    setTabsClosable(true);
    setBackground(palette().color(QPalette::Dark));
}

KMdiArea::~KMdiArea() = default;

void KMdiArea::changeEvent(QEvent* event)
{
    QMdiArea::changeEvent(event);
    // The empty area follows the skin instead of QMdiArea's fixed grey.
    if (event->type() == QEvent::PaletteChange)
        setBackground(palette().color(QPalette::Dark));
}

KxSubWindow::KxSubWindow(KCoreDocument* document, QWidget* parent)
    : QWidget(parent), m_document(document), m_view(nullptr), m_grid(new QTableWidget(this))
{
    m_document->AddRef();
    m_view = new KCoreView(m_document);
    setObjectName(QStringLiteral("KxSubWindow"));
    // A name byte that is not UTF-8 is carried as a lone surrogate; shown, it is U+FFFD.
    QString title = document->fileName();
    for (int i = 0; i < title.size(); ++i) {
        if (title.at(i).isHighSurrogate() && i + 1 < title.size() &&
            title.at(i + 1).isLowSurrogate())
            ++i;
        else if (title.at(i).isSurrogate())
            title[i] = QChar::ReplacementCharacter;
    }
    setWindowTitle(title);

    const KXlsxContent& content = document->content();
    // A sheet always shows some empty cells; a huge one is cut to what a glance needs.
    // (Capped before the margin is added: a count near INT_MAX must not overflow.)
    const int rows = qBound(60, qMin(content.rowCount, 5000) + 20, 5000);
    const int cols = qBound(26, qMin(content.columnCount, 200) + 5, 200);
    m_grid->setRowCount(rows);
    m_grid->setColumnCount(cols);
    QStringList headers;
    for (int c = 0; c < cols; ++c)
        headers << KXlsxReader::columnName(c);
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->horizontalHeader()->setDefaultSectionSize(88);
    for (const KSheetCell& cell : content.cells) {
        if (cell.row >= rows || cell.column >= cols)
            continue;
        auto* item = new QTableWidgetItem(cell.text);
        bool number = false;
        cell.text.toDouble(&number);
        if (number)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setItem(cell.row, cell.column, item);
    }
    // Text runs on over empty cells to its right, as in a spreadsheet.
    const QFontMetrics metrics(m_grid->font());
    const int columnWidth = m_grid->horizontalHeader()->defaultSectionSize();
    for (const KSheetCell& cell : content.cells) {
        QTableWidgetItem* item = m_grid->item(cell.row, cell.column);
        if (!item || item->textAlignment() & Qt::AlignRight)
            continue;
        const int needed =
            (metrics.horizontalAdvance(cell.text) + 8 + columnWidth - 1) / columnWidth;
        int span = 1;
        while (span < needed && cell.column + span < cols &&
               !m_grid->item(cell.row, cell.column + span))
            ++span;
        if (span > 1)
            m_grid->setSpan(cell.row, cell.column, 1, span);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
}

KxSubWindow::~KxSubWindow()
{
    m_view->Release();
    m_document->Release();
}

void KxSubWindow::closeEvent(QCloseEvent* event)
{
    auto* app = KxApplication::instance();
    if (!app || !app->workbooks().contains(m_document)) {
        event->accept();
        return;
    }
    // The application removes this sub-window itself once the workbook is closed.
    event->ignore();
    QPointer<KxSubWindow> self(this);
    QTimer::singleShot(0, app, [self] {
        if (self)
            if (auto* a = KxApplication::instance())
                a->closeWorkbook(self->coreDocument());
    });
}

IKCoreDocument* KxSubWindow::coreDocument() const
{
    return m_document;
}

IKView* KxSubWindow::coreView() const
{
    return m_view;
}
