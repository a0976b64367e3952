#include "ribbon/ksharetemplatewidget.h"

#include "core/ktelemetry.h"
#include "core/kloadingprocesswidget.h"

#include "kapplication.h"
#include "kliteaccessible.h"
#include "klitestyle.h"
#include "kpluginssettings.h"
#include "kqelstyle.h"
#include "kshadowborder.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tmplhost
{

namespace
{

const char kFontFamily[] = "Microsoft YaHei";

// The pop-up is white in every skin. Texts and the white labels of the blue buttons are
// kept at 4.5:1 or more, and a focused control is ringed in a colour 3:1 apart from what
// it replaces, so keyboard users see where they are.
const char kPrimaryButtonStyle[] = "QPushButton:focus{border: 2px solid #0B1F4D;}";
const char kPlainButtonStyle[] = "QPushButton:focus{border: 2px solid #1A4AA8;}";

qreal dpiFactor()
{
    return KQELStyle::dpiScaled(1.0);
}

// A device-independent size in pixels of this screen, truncated.
int scaled(int value)
{
    return int(value * dpiFactor());
}

QFont popupFont(int pixelSize)
{
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(scaled(pixelSize));
    return font;
}

QLabel* makeLabel(const QString& text, int pixelSize, const QColor& color, int height,
                  QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(popupFont(pixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setFixedHeight(scaled(height));
    return label;
}

void setButtonTextColor(QPushButton* button, const QColor& color)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
}

QRegion roundedRegion(const QSize& size, int radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace

KShareTemplateWidget::KShareTemplateWidget(const QString& templateId, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_templateId(templateId)
{
    // A screen reader meets a dialog called "Share", not an anonymous window.
    KLiteAccessible::setRole(this, QAccessible::Dialog);
    setWindowTitle(tr("Share"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(scaled(420), scaled(224));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(36, 47, 68));
    palette.setColor(QPalette::ButtonText, QColor(36, 47, 68));
    setPalette(palette);
    setMask(roundedRegion(size(), scaled(4)));
    // The mask clips the window's own shadow: a border window draws it instead.
    auto* shadow = new KShadowBorder(this, scaled(20));
    shadow->setRadius(scaled(4));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(scaled(24), scaled(18), scaled(24), 0);
    layout->setSpacing(0);
    layout->addWidget(makeLabel(tr("Share"), 18, QColor(36, 47, 68), 28, this));
    m_pages = new QStackedLayout;
    layout->addLayout(m_pages);

    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFixedSize(scaled(16), scaled(16));
    m_closeButton->move(width() - scaled(16) - scaled(24), scaled(24));
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setAccessibleName(tr("Close"));
    m_closeButton->setToolTip(tr("Close"));
    m_closeButton->setAutoDefault(true);
    m_closeButton->setStyleSheet(QStringLiteral(
        "QPushButton{border: none;border-image: "
        "url(:/icons_svg/24x24/TmplHost/close_normal.svg);}QPushButton:hover {border-image: "
        "url(:/icons_svg/24x24/TmplHost/close_hover.svg);}QPushButton:pressed {border-image: "
        "url(:/icons_svg/24x24/TmplHost/close_click.svg);}"
        // The picture's own ring: a border would shrink the 16-pixel glyph.
        "QPushButton:focus {border-image: url(:/icons_svg/24x24/TmplHost/close_focus.svg);}"));
    m_closeButton->raise();
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);

    placeOverParent();
}

KShareTemplateWidget::~KShareTemplateWidget() = default;

QString KShareTemplateWidget::templateStoreUrl()
{
    KPluginsSettings settings;
    QString url =
        settings.value(QStringLiteral("tmplhostopts/template_store_url")).toString().trimmed();
    if (url.isEmpty())
        url = QStringLiteral("https://store.zuzevaredurad.com");
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString KShareTemplateWidget::shareLinkFor(const QString& storeUrl, int storeTemplateId)
{
    return storeUrl + QStringLiteral("/preview/%1?from_win=templateshareself").arg(storeTemplateId);
}

QPoint KShareTemplateWidget::placement(const QRect& parentGeometry, const QRect& screen,
                                       const QSize& size, qreal dpiFactor)
{
    const QPoint centre = parentGeometry.center();
    int x = centre.x() - size.width() / 2;
    if (x < screen.left())
        x = screen.left();
    else if (x + size.width() > screen.left() + screen.width())
        x = screen.left() + screen.width() - size.width();
    int y = centre.y() - size.height() / 2;
    const int lowest = screen.top() + screen.height() - size.height() - int(40 * dpiFactor);
    if (y > lowest)
        y = lowest;
    else if (y < screen.top())
        y = screen.top() + int(5 * dpiFactor);
    return QPoint(x, y);
}

void KShareTemplateWidget::placeOverParent()
{
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect ownerRect = owner ? QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size())
                                  : (primary ? primary->geometry() : QRect());
    QScreen* screen = QGuiApplication::screenAt(ownerRect.center());
    if (!screen)
        screen = primary;
    const QRect screenRect = screen ? screen->geometry() : ownerRect;
    move(placement(ownerRect, screenRect, size(), dpiFactor()));
}

QWidget* KShareTemplateWidget::currentPage() const
{
    return m_pages->currentWidget();
}

void KShareTemplateWidget::showPage(QWidget* page)
{
    m_pages->setCurrentWidget(page);
    raise();
    show();
}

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

void KShareTemplateWidget::showLoading()
{
    if (!m_loadingPage)
        buildLoadingPage();
    m_pages->setCurrentWidget(m_loadingPage);
    m_loadingTimer->start();
    raise();
    show();
    // While it spins, the one thing to do is to close it (Escape does that too).
    m_closeButton->setFocus(Qt::OtherFocusReason);
}

void KShareTemplateWidget::onLoading()
{
    if (m_spinner)
        m_spinner->advance();
}

void KShareTemplateWidget::showShare(int storeTemplateId)
{
    m_storeTemplateId = storeTemplateId;
    QTimer::singleShot(500, this, &KShareTemplateWidget::onDelayShowSahreWidget);
}

void KShareTemplateWidget::showException()
{
    QTimer::singleShot(500, this, &KShareTemplateWidget::onDelayShowExceptionWidget);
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

void KShareTemplateWidget::onDelayShowSahreWidget()
{
    if (m_closed)
        return;
    postZuzevAreduradEvent(QStringLiteral("popupshow"), "popup", QStringLiteral("share"),
                           m_templateId);
    if (!m_sharePage)
        buildSharePage();
    m_shareLink = shareLinkFor(templateStoreUrl(), m_storeTemplateId);
    m_linkEdit->setText(m_shareLink);
    m_linkEdit->setCursorPosition(0);
    if (m_loadingTimer)
        m_loadingTimer->stop();
    showPage(m_sharePage);
    m_copyButton->setFocus(Qt::OtherFocusReason);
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

void KShareTemplateWidget::onDelayShowExceptionWidget()
{
    if (m_closed)
        return;
    if (!m_exceptionPage)
        buildExceptionPage();
    if (m_loadingTimer)
        m_loadingTimer->stop();
    showPage(m_exceptionPage);
    m_retryButton->setFocus(Qt::OtherFocusReason);
}

void KShareTemplateWidget::onRetryBtnClicked()
{
    showLoading();
    QTimer::singleShot(500, this, &KShareTemplateWidget::delayRetry);
}

void KShareTemplateWidget::delayRetry()
{
    if (!m_closed)
        emit retry_sig();
}

void KShareTemplateWidget::onCopyBtnClicked()
{
    postZuzevAreduradEvent(QStringLiteral("popupclick"), "button_name",
                           QStringLiteral("copy_shareurl"), m_templateId);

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

    QGuiApplication::clipboard()->setText(m_shareLink);
}

void KShareTemplateWidget::keyPressEvent(QKeyEvent* event)
{
    // Escape closes it on every page, as it would a dialog.
    if (event->matches(QKeySequence::Cancel)) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KShareTemplateWidget::closeEvent(QCloseEvent* event)
{
    m_dragging = false;
    m_closed = true;
    if (m_loadingTimer)
        m_loadingTimer->stop();
    emit colse_sig();
    QWidget::closeEvent(event);
}

void KShareTemplateWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Where windows cannot be see-through there is no shadow: a faint edge keeps the
    // white pop-up apart from a white sheet behind it.
    if (KLiteStyle::translucentWindows())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    const int radius = scaled(4);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void KShareTemplateWidget::mousePressEvent(QMouseEvent* event)
{
    m_pressOffset = event->pos();
    m_dragging = true;
    QWidget::mousePressEvent(event);
}

void KShareTemplateWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(event->globalPos() - m_pressOffset);
    QWidget::mouseMoveEvent(event);
}

void KShareTemplateWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace tmplhost
