/*
 * Runs a pop-up that goes from a spinner to a link or a failure page and reports closing and
 * retrying to its owner by signals. showLoading() acts at once; showShare() and showException()
 * start half-second timers whose slots stop the spinner and swap the page. Reload returns to the
 * spinner and then emits retry_sig, leaving the new lookup to the owner. The close button, Escape
 * and Cancel all end in closeEvent(), which sets m_closed, the flag that the delayed slots check
 * before they act.
 */
#include "ribbon/ksharetemplatewidget.h"

#include "core/kloadingprocesswidget.h"
#include "core/ktelemetry.h"
#include "ribbon/ksharetemplatelook.h"

#include "kliteaccessible.h"
#include "klitestyle.h"
#include "kpluginssettings.h"
#include "kshadowborder.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tmplhost
{

using namespace sharepopup;

KShareTemplateWidget::KShareTemplateWidget(const QString& templateId, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_templateId(templateId)
{
    // A screen reader meets a dialog called "Share", not an anonymous window.
    KLiteAccessible::setRole(this, QAccessible::Dialog);
    setWindowTitle(tr("Share"));
    setWindowModality(Qt::ApplicationModal);
    // The size has to be set before the mask, the close button's position and placeOverParent(),
    // which all read it.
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
    // Holds no page until one is built, so currentPage() is null before that.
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
    // The button is placed by hand, outside the layout, and overlaps the title label, which takes
    // the full line: at factor 1 the label spans 18 to 46 from the top, the button 24 to 40. It
    // has to lie on top to get the clicks.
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
    // shareLinkFor() appends a path that starts with a slash, so all trailing ones go, however
    // many the setting has.
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString KShareTemplateWidget::shareLinkFor(const QString& storeUrl, int storeTemplateId)
{
    // For id 42 the path begins with /preview/42. arg() binds to the literal alone, so a percent
    // sign in storeUrl is left untouched.
    return storeUrl + QStringLiteral("/preview/%1?from_win=templateshareself").arg(storeTemplateId);
}

// Centres first, then pushes the result back onto the screen. At factor 1, a 1000x800 parent at
// (1500, 600) on a 1920x1080 screen has its centre at (1999, 999). A 420x224 pop-up would start at
// (1789, 887); x is cut to 1500 so the right edge fits, and y to 816, which leaves 40 pixels free
// at the bottom. A pop-up that would start above the screen is put 5 pixels below its top.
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
    // The top-level window counts, not the widget passed as parent. Without a parent the primary
    // screen stands in for it, which centres the pop-up there.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect ownerRect = owner ? QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size())
                                  : (primary ? primary->geometry() : QRect());
    // screenAt() gives null when the centre lies on no screen, as with a window dragged mostly out
    // of view.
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
    // Stored at once but read only when the timer fires, so after two quick calls both firings use
    // the newer id.
    m_storeTemplateId = storeTemplateId;
    QTimer::singleShot(500, this, &KShareTemplateWidget::onDelayShowSahreWidget);
}

void KShareTemplateWidget::showException()
{
    QTimer::singleShot(500, this, &KShareTemplateWidget::onDelayShowExceptionWidget);
}

void KShareTemplateWidget::onDelayShowSahreWidget()
{
    // The window can be closed while the timer runs and the object still exist; without this check
    // it would pop up again.
    if (m_closed)
        return;
    postZuzevAreduradEvent(QStringLiteral("popupshow"), "popup", QStringLiteral("share"),
                           m_templateId);
    if (!m_sharePage)
        buildSharePage();
    m_shareLink = shareLinkFor(templateStoreUrl(), m_storeTemplateId);
    m_linkEdit->setText(m_shareLink);
    // setText() leaves the cursor at the end, which would scroll a long link and hide its
    // beginning.
    m_linkEdit->setCursorPosition(0);
    // Null when showLoading() was never called, as the timer is made with the loading page.
    if (m_loadingTimer)
        m_loadingTimer->stop();
    showPage(m_sharePage);
    // showLoading() left the focus on the close button; without this move, Enter or Space would
    // close the pop-up instead of copying.
    m_copyButton->setFocus(Qt::OtherFocusReason);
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
    // The spinner gets half a second before the owner is asked to look up again. With the delay in
    // showShare() or showException(), it turns for about a second even if the answer comes at
    // once.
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

    showCopiedToast();

    // The whole link is copied, whatever part of it is selected in the field.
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
    // Set before the signal, so delayed slots already pending do nothing. It is never reset: a
    // pop-up serves one opening, and a new one needs a new object.
    m_closed = true;
    if (m_loadingTimer)
        m_loadingTimer->stop();
    // A directly connected slot must not delete the pop-up on the spot, since the base class call
    // below still uses it; deleteLater() is fine.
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
    // The one-pixel pen is centred on its path, so insetting by half a pixel makes the straight
    // edges fill whole pixels inside the window.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void KShareTemplateWidget::mousePressEvent(QMouseEvent* event)
{
    // The offset is taken inside the window and subtracted from the cursor's screen position on
    // each move: pressed at (30, 10), a cursor at (530, 310) puts the window at (500, 300).
    // Presses on the labels arrive here too, as QLabel passes them on, while the buttons keep
    // theirs.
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
