/*
 * Builds the chooser's three pages and fills the list page from the dialog's records. The dialog
 * switches pages through showPage() or the stack itself, and refresh() copies the records into the
 * list's model only while the list page is current, turning to the message page when there are
 * none. A pick in the list is passed on by the runApp signal. applyTheme() colours the list, the
 * labels and the scroll bar, once at construction and again on each theme change of the dialog.
 */
#include "opensdk/launch/kapppkgchoosedlgclient.h"

#include "kdrawhelper.h"
#include "kframetheme.h"
#include "kframewindow.h"
#include "klitestyle.h"
#include "opensdk/launch/kapploadingspinner.h"
#include "opensdk/launch/kapppackagelistmodel.h"
#include "opensdk/launch/kapppackagelistview.h"
#include "opensdk/launch/kapppkgchoosedlg.h"

#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

KAppPkgChooseDlgClient::KAppPkgChooseDlgClient(QWidget* parent, KAppPkgChooseDlg* dialog)
    : KFrameClientWidget(parent, dialog), m_dialog(dialog)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // Any number of packages is possible: the list paints only what is on screen.
    m_view = new KAppPackageListView(m_stack);
    // A screen reader names the list after the window ("Choose App Package").
    if (dialog)
        m_view->setAccessibleName(dialog->windowTitle());
    connect(m_view, &KAppPackageListView::runApp, this, &KAppPkgChooseDlgClient::runApp,
            Qt::UniqueConnection);
    // addWidget() numbers the pages in call order, so list, loading and message have to be added
    // in this order to match Page.
    m_stack->addWidget(m_view);

    auto* loading = new QWidget(m_stack);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    loadingLayout->setSpacing(KLiteStyle::dpiScaled(8));
    loadingLayout->addStretch();
    m_spinner = new KAppLoadingSpinner(loading);
    m_spinner->setFixedSize(KLiteStyle::dpiScaledSize(40, 40));
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_loadingLabel = new QLabel(tr("Loading..."), loading);
    m_loadingLabel->setObjectName(QStringLiteral("loadingLabel"));
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(m_loadingLabel);
    loadingLayout->addStretch();
    m_stack->addWidget(loading);

    auto* message = new QWidget(m_stack);
    auto* messageLayout = new QVBoxLayout(message);
    messageLayout->setContentsMargins(KLiteStyle::dpiScaledMargins(24, 24, 24, 24));
    m_errorLabel = new QLabel(message);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    // Replies are outside text: never read them as markup.
    m_errorLabel->setTextFormat(Qt::PlainText);
    messageLayout->addWidget(m_errorLabel);
    m_stack->addWidget(message);

    if (dialog)
        connect(dialog, &KFrameWindow::themeChanged, this, &KAppPkgChooseDlgClient::applyTheme);
    // Comes last because applyTheme() uses the view and both labels without a null check.
    applyTheme();
}

void KAppPkgChooseDlgClient::applyTheme()
{
    const bool dark = KLiteStyle::isDarkSkin();
    const QString base = QStringLiteral("KFrameClientWidget");
    const QString cls = KDrawHelper::getObjectThemeClassName(this, base);
    const QColor text =
        KFrameTheme::color(cls, base, QLatin1String(KDrawHelper::Prop_Text),
                           dark ? QColor(0xb4, 0xbb, 0xc8) : QColor(0x36, 0x42, 0x5a));
    const QFont font = KFrameTheme::font(cls, base, 12);
    m_textColor = text;
    m_view->setTitleColor(text);

    // The list's ground sets the white cards off in either skin.
    const QString list = QStringLiteral("KAppPkgChooseDlgClient-List");
    const QColor ground =
        KDrawHelper::getColorFromTheme(list, QLatin1String(KDrawHelper::Prop_Background),
                                       dark ? QColor(0x23, 0x24, 0x28) : QColor(0xf5, 0xf6, 0xf8));
    QPalette pal = m_view->palette();
    // Both roles get the same colour, so the ground does not depend on which one a widget fills
    // itself with; the viewport is set as well because it is the widget the rows are painted on.
    pal.setColor(QPalette::Window, ground);
    pal.setColor(QPalette::Base, ground);
    m_view->setPalette(pal);
    m_view->viewport()->setPalette(pal);

    for (QLabel* label : {m_loadingLabel, m_errorLabel}) {
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, text);
        label->setPalette(lp);
        label->setFont(font);
    }

    const QColor handle =
        KDrawHelper::getColorFromTheme(list, QStringLiteral("handle-background"),
                                       dark ? QColor(0x5a, 0x5e, 0x66) : QColor(194, 198, 205));
    const QColor handleHover =
        KDrawHelper::getColorFromTheme(list, QStringLiteral("handle-background-hover"),
                                       dark ? QColor(0x6b, 0x72, 0x80) : QColor(160, 166, 177));
    const int width = KLiteStyle::dpiScaled(6);
    // Each arg() fills the lowest marker left, so the calls follow the numbers and not their
    // places in the text: %1 width, %2 radius, %3 ground, %4 handle, %5 least height, %6 hover. At
    // a scaled width of 6 the radius is 3, which rounds the ends fully; the least height keeps the
    // handle large enough to grab in a long list.
    m_view->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{width:%1px;background:%3;margin:0}"
                       "QScrollBar::handle:vertical{background:%4;min-height:%5px;"
                       "border-radius:%2px}"
                       "QScrollBar::handle:vertical:hover{background:%6}"
                       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{"
                       "background:none}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;"
                       "border:none}")
            .arg(width)
            .arg(width / 2)
            .arg(ground.name(), handle.name())
            .arg(KLiteStyle::dpiScaled(40))
            .arg(handleHover.name()));
}

KAppPkgChooseDlgClient::~KAppPkgChooseDlgClient() = default;

// Gives the group's place, not the run mode's own order: modes 7, 1, 0 and 6 go to places 0 to 3,
// and another mode such as 3 goes to 4. groupTitle() uses the same numbers, so both switches have
// to change together.
int KAppPkgChooseDlgClient::groupOfRunMode(int runMode)
{
    switch (runMode) {
    case 7:
        return 0;
    case 1:
        return 1;
    case 0:
        return 2;
    case 6:
        return 3;
    default:
        return 4;
    }
}

QString KAppPkgChooseDlgClient::groupTitle(int group)
{
    switch (group) {
    case 0:
        return tr("Test Address");
    case 1:
        return tr("Audit Address");
    case 2:
        return tr("Ready For Audit");
    case 3:
        return tr("Online Address");
    default:
        return tr("Other");
    }
}

QWidget* KAppPkgChooseDlgClient::listPage() const
{
    return m_view;
}

KAppPackageListModel* KAppPkgChooseDlgClient::packageModel() const
{
    return m_view->packageModel();
}

void KAppPkgChooseDlgClient::showPage(int index)
{
    // An index outside the stack leaves the page as it is, and the refresh still runs.
    if (m_stack && index >= 0 && index < m_stack->count())
        m_stack->setCurrentIndex(index);
    refresh();
}

void KAppPkgChooseDlgClient::refresh()
{
    // With another page showing, nothing is touched, so a call after an error leaves the message
    // text standing.
    if (!m_view || !m_stack || m_stack->currentIndex() != ListPage)
        return;
    const QList<opensdk::AppLaunchInfo> records =
        m_dialog ? m_dialog->launchInfos() : QList<opensdk::AppLaunchInfo>();
    m_view->packageModel()->setPackages(records);
    if (records.isEmpty()) {
        m_errorLabel->setText(tr("this app has no validate package"));
        m_stack->setCurrentIndex(MessagePage);
        return;
    }
    m_view->scrollToTop();
    // Comes after setPackages(), as a model reset clears the highlight and the old rows no longer
    // count.
    m_view->focusFirstPackage();
}
