#include "kmdiarea.h"

#include "kunknownimpl.h"
#include <QCloseEvent>
#include <QEvent>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "kapplication.h"
#include "kcoredocumentimpl.h"
#include "ksheetgrid.h"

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

    KSheetGrid::fill(m_grid, document->content());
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
