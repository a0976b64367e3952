// The pages of the share pop-up (spinner, link, failure) and the toast that confirms a
// copied link; each is built on first use and kept.
#include "ribbon/ksharetemplatewidget.h"

#include "core/kloadingprocesswidget.h"
#include "ribbon/ksharetemplatelook.h"

#include "kapplication.h"
#include "kliteaccessible.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tmplhost
{

using namespace sharepopup;

namespace
{

// The pop-up is white in every skin. Texts and the white labels of the blue buttons are
// kept at 4.5:1 or more, and a focused control is ringed in a colour 3:1 apart from what
// it replaces, so keyboard users see where they are.
const char kPrimaryButtonStyle[] = "QPushButton:focus{border: 2px solid #0B1F4D;}";
const char kPlainButtonStyle[] = "QPushButton:focus{border: 2px solid #1A4AA8;}";

} // namespace

void KShareTemplateWidget::buildLoadingPage()
{
    m_loadingPage = new QWidget(this);
    auto* layout = new QVBoxLayout(m_loadingPage);
    layout->setContentsMargins(0, scaled(22), 0, scaled(68));
    layout->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(scaled(154), 0, scaled(154), 0);
    m_spinner = new KLoadingProcessWidget(m_loadingPage);
    m_spinner->setFixedSize(scaled(64), scaled(64));
    row->addWidget(m_spinner);
    layout->addLayout(row);
    layout->addSpacing(scaled(8));
    QLabel* text = makeLabel(tr("Loading..."), 12, QColor(54, 66, 90), 16, m_loadingPage);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    m_pages->addWidget(m_loadingPage);

    m_loadingTimer = new QTimer(this);
    m_loadingTimer->setInterval(27);
    connect(m_loadingTimer, &QTimer::timeout, this, &KShareTemplateWidget::onLoading);
}

void KShareTemplateWidget::buildSharePage()
{
    m_sharePage = new QWidget(this);
    auto* layout = new QVBoxLayout(m_sharePage);
    layout->setSpacing(0);
    QLabel* text = makeLabel(
        tr("The link below is the template preview download page, you can go to download and use"),
        14, QColor(79, 93, 121), 20, m_sharePage);
    // A text longer than the line (English, a wide fallback font) takes a second line
    // out of the top margin, so the page keeps its height and the text is not cut.
    const int lineWidth = width() - scaled(24) * 2;
    const bool twoLines = QFontMetrics(text->font()).horizontalAdvance(text->text()) > lineWidth;
    if (twoLines) {
        text->setWordWrap(true);
        text->setFixedHeight(scaled(40));
    }
    layout->setContentsMargins(0, scaled(twoLines ? 20 : 40), 0, scaled(70));
    layout->addWidget(text);
    layout->addSpacing(scaled(16));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_linkEdit = new QLineEdit(m_sharePage);
    m_linkEdit->setReadOnly(true);
    m_linkEdit->setDragEnabled(true);
    m_linkEdit->setFixedSize(scaled(293), scaled(32));
    m_linkEdit->setAccessibleName(tr("Share link"));
    m_linkEdit->setStyleSheet(
        QStringLiteral("QLineEdit{font-family: \"Microsoft YaHei\";font-size: %1px;color: "
                       "#5F6B85;border: 1px solid rgb(194, 198, 205);border-top-left-radius: "
                       "4px;border-bottom-left-radius: 4px;padding-left: 5px;padding-top: "
                       "6px;padding-bottom: 6px;}")
            .arg(QString::number(12 * dpiFactor())) +
        // A styled field is filled from the application's palette whatever its own says:
        // under a dark skin it would be dark inside the white pop-up.
        QStringLiteral("QLineEdit{background: #FFFFFF;}") +
        // One pixel thicker inwards, the text stays where it was.
        QStringLiteral("QLineEdit:focus{border: 2px solid #1A4AA8;padding-left: 4px;padding-top: "
                       "5px;padding-bottom: 5px;}"));
    row->addWidget(m_linkEdit);

    m_copyButton = new QPushButton(tr("Copy Link"), m_sharePage);
    m_copyButton->setFixedSize(scaled(80), scaled(32));
    m_copyButton->setFont(popupFont(12));
    m_copyButton->setCursor(Qt::PointingHandCursor);
    // Enter presses it as Space does: a plain window has no default button of its own.
    m_copyButton->setAutoDefault(true);
    setButtonTextColor(m_copyButton, Qt::white);
    m_copyButton->setStyleSheet(
        QStringLiteral(
            "QPushButton{background: #2F6FE0;border-top-right-radius: "
            "4px;border-bottom-right-radius: 4px;padding - left: 16px;padding - top: 6px;padding - "
            "right: 16px;padding - bottom: 4px;}QPushButton:hover {background: "
            "#2A62D0;}QPushButton:pressed {background: #1F55BA;}") +
        QLatin1String(kPrimaryButtonStyle));
    connect(m_copyButton, &QPushButton::clicked, this, &KShareTemplateWidget::onCopyBtnClicked);
    row->addWidget(m_copyButton);
    row->addStretch();
    layout->addLayout(row);
    m_pages->addWidget(m_sharePage);
    setTabOrder(m_linkEdit, m_copyButton);
    setTabOrder(m_copyButton, m_closeButton);
}

void KShareTemplateWidget::buildExceptionPage()
{
    m_exceptionPage = new QWidget(this);
    auto* layout = new QVBoxLayout(m_exceptionPage);
    layout->setContentsMargins(0, 0, 0, scaled(40));
    layout->setSpacing(0);

    auto* icon = new QLabel(m_exceptionPage);
    icon->setFixedSize(scaled(64), scaled(64));
    icon->setPixmap(KApplication::loadIcon(QStringLiteral("TmplHost/warning"))
                        .pixmap(icon->size() * devicePixelRatioF())
                        .scaled(icon->size() * devicePixelRatioF(), Qt::KeepAspectRatio,
                                Qt::SmoothTransformation));
    icon->setScaledContents(true);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(scaled(8));
    const QString failure = tr("Network connection failed, please try again later");
    QLabel* text = makeLabel(failure, 12, QColor(79, 93, 121), 20, m_exceptionPage);
    // The page comes up without the user doing anything: as an alert, a screen reader
    // reads it out when it shows.
    KLiteAccessible::setRole(m_exceptionPage, QAccessible::AlertMessage);
    m_exceptionPage->setAccessibleName(failure);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addSpacing(scaled(16));

    const QString radius = QString::number(3 * dpiFactor());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    m_retryButton = new QPushButton(tr("Reload"), m_exceptionPage);
    m_retryButton->setFixedSize(scaled(80), scaled(30));
    m_retryButton->setFont(popupFont(14));
    m_retryButton->setCursor(Qt::PointingHandCursor);
    m_retryButton->setAutoDefault(true);
    m_retryButton->setAccessibleDescription(failure);
    setButtonTextColor(m_retryButton, Qt::white);
    m_retryButton->setStyleSheet(
        QStringLiteral("QPushButton{background: #2F6FE0;border-radius: %1px;padding - left: "
                       "12px;padding - top: 4px;padding - right: 12px;padding - bottom: "
                       "4px;}QPushButton:hover {background: #2A62D0;}QPushButton:pressed "
                       "{background: #1F55BA;}")
            .arg(radius) +
        QLatin1String(kPrimaryButtonStyle));
    connect(m_retryButton, &QPushButton::clicked, this, &KShareTemplateWidget::onRetryBtnClicked);
    row->addWidget(m_retryButton);
    row->addSpacing(scaled(12));
    m_cancelButton = new QPushButton(tr("Cancel"), m_exceptionPage);
    m_cancelButton->setFixedSize(scaled(80), scaled(30));
    m_cancelButton->setFont(popupFont(14));
    m_cancelButton->setCursor(Qt::PointingHandCursor);
    m_cancelButton->setAutoDefault(true);
    setButtonTextColor(m_cancelButton, QColor(36, 47, 68));
    m_cancelButton->setStyleSheet(
        QStringLiteral("QPushButton{background: #FFFFFF;border-radius: %1px;border: 1px solid "
                       "rgb(198, 198, 200);padding - left: 12px;padding - top: 4px;padding - "
                       "right: 12px;padding - bottom: 4px;}QPushButton:hover {background: "
                       "#F1F3F5;}QPushButton:pressed {background: #8B97AF;}")
            .arg(radius) +
        QLatin1String(kPlainButtonStyle));
    connect(m_cancelButton, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(m_cancelButton);
    layout->addLayout(row);
    m_pages->addWidget(m_exceptionPage);
}

void KShareTemplateWidget::showCopiedToast()
{
    auto* toast = new QWidget(this, Qt::FramelessWindowHint);
    toast->setObjectName(QStringLiteral("shareToast"));
    // Read out when it shows, as the focus stays on Copy Link.
    KLiteAccessible::setRole(toast, QAccessible::AlertMessage);
    toast->setAccessibleName(tr("Link copied successfully"));
    toast->setAttribute(Qt::WA_DeleteOnClose);
    toast->setAutoFillBackground(true);
    QPalette palette = toast->palette();
    palette.setColor(QPalette::Window, QColor(76, 76, 76));
    toast->setPalette(palette);
    auto* row = new QHBoxLayout(toast);
    row->setContentsMargins(scaled(12), 0, scaled(12), 0);
    row->setSpacing(0);
    auto* icon = new QLabel(toast);
    icon->setFixedSize(scaled(16), scaled(16));
    icon->setPixmap(
        KApplication::loadIcon(QStringLiteral("TmplHost/icon_success")).pixmap(icon->size()));
    row->addWidget(icon);
    row->addSpacing(scaled(8));
    QLabel* text = makeLabel(tr("Link copied successfully"), 12, Qt::white, 22, toast);
    row->addWidget(text);
    // 150 wide, centred at the top; wider only when the text would be cut.
    const int needed = scaled(12) * 2 + scaled(16) + scaled(8) +
                       QFontMetrics(text->font()).horizontalAdvance(text->text()) + 2;
    const int toastWidth = qMax(scaled(150), needed);
    toast->setFixedSize(toastWidth, scaled(32));
    toast->setMask(roundedRegion(toast->size(), scaled(4)));
    toast->move(scaled(135) - (toastWidth - scaled(150)) / 2, scaled(8));
    toast->raise();
    toast->show();
    auto* timer = new QTimer(toast);
    timer->setObjectName(QStringLiteral("toastTimer"));
    timer->setSingleShot(true);
    timer->setInterval(1200);
    connect(timer, &QTimer::timeout, toast, &QWidget::close);
    timer->start();
    m_toast = toast;
}

} // namespace tmplhost
