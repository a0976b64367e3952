/*
 * Draws one package as a clickable white card with two lines of text and an arrow. The constructor
 * fixes the size, shadow included, so an owner can add up card heights before anything is shown;
 * initUi() builds the labels and layouts at the first show. Entering and leaving set m_hovered,
 * which decides whether paintEvent draws the shadow. A release inside the card emits runApp with
 * the stored info.
 */
#include "opensdk/launch/revavavaappinfoitemfortestenv.h"

#include "kliteboxshadow.h"
#include "klitestyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

REvavavaAppInfoItemForTestEnv::REvavavaAppInfoItemForTestEnv(QWidget* parent,
                                                             const opensdk::AppLaunchInfo& info,
                                                             int kind)
    : QWidget(parent), m_info(info), m_kind(kind)
{
    m_shadow = new KLiteBoxShadow(this, 0, KLiteStyle::dpiScaled(2), KLiteStyle::dpiScaled(12),
                                  QColor(0, 0, 0, 51), 0);
    // The widget covers the 372 by 52 body and the shadow around it, so hovering and clicks count
    // on the shadow margin too.
    setFixedSize(m_shadow->outerSize(KLiteStyle::dpiScaledSize(372, 52)));
    setCursor(Qt::PointingHandCursor);
}

REvavavaAppInfoItemForTestEnv::~REvavavaAppInfoItemForTestEnv() = default;

void REvavavaAppInfoItemForTestEnv::showEvent(QShowEvent* event)
{
    // A widget can be shown many times, but its labels and layout must be made once.
    if (!m_initialised) {
        m_initialised = true;
        initUi();
    }
    QWidget::showEvent(event);
}

void REvavavaAppInfoItemForTestEnv::initUi()
{
    const QMargins shadowMargins = m_shadow->margins();
    // Text is inset from the body, not from the widget's edge: with a left shadow margin of 12,
    // the unscaled left inset is 12 + 9 = 21.
    const QMargins margins = shadowMargins + KLiteStyle::dpiScaledMargins(9, 6, 10, 6);
    setContentsMargins(margins);

    QString versionCaption;
    QString urlCaption;
    QString url;
    // The kind picks both captions and the address: 0 shows url, 1 shows fullPkg, and another
    // value leaves the address and its caption empty. Kind 1 with appVer "2.0" reads "Package
    // Version: 2.0".
    if (m_kind == 0) {
        versionCaption = tr("App Version: ");
        urlCaption = tr("online url: ");
        url = m_info.url;
    } else if (m_kind == 1) {
        versionCaption = tr("Package Version: ");
        urlCaption = tr("package url: ");
        url = m_info.fullPkg;
    } else {
        versionCaption = QStringLiteral("error mode: ");
    }

    m_versionLabel = new QLabel(versionCaption + m_info.appVer, this);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_jsVersionLabel = new QLabel(tr("Jssdk Version: ") + m_info.jsVer, this);
    m_jsVersionLabel->setObjectName(QStringLiteral("jsVersionLabel"));
    m_urlCaptionLabel = new QLabel(urlCaption, this);
    m_urlCaptionLabel->setObjectName(QStringLiteral("urlCaptionLabel"));
    m_urlLabel = new QLabel(this);
    m_urlLabel->setObjectName(QStringLiteral("urlLabel"));
    // The label may show a shortened address, so the tooltip carries the whole one.
    m_urlLabel->setToolTip(url);
    // The card is white in every skin, so its texts are dark in every skin (set on each
    // label: a host style sheet gives every widget a palette of its own).
    for (QLabel* label : {m_versionLabel, m_jsVersionLabel, m_urlCaptionLabel, m_urlLabel}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(0x36, 0x42, 0x5a));
        label->setPalette(pal);
    }
    m_arrowLabel = new QLabel(this);
    m_arrowLabel->setObjectName(QStringLiteral("arrowLabel"));
    m_arrowLabel->setFixedSize(KLiteStyle::dpiScaledSize(16, 16));
    m_arrowLabel->setStyleSheet(QStringLiteral("border-image: url(:/right_arrow.svg);"));

    // The address gets what the caption and the arrow leave of the card's width.
    const int captionWidth = m_urlCaptionLabel->fontMetrics().horizontalAdvance(urlCaption);
    // For example, a width of 396 with margins of 21 and 22, a caption of 70 and an arrow of 16
    // leaves 267 pixels.
    int room = width() - margins.left() - margins.right() - captionWidth - m_arrowLabel->width();
    // With next to no room, or a negative one, eliding would leave nothing readable, so a fixed
    // width is used.
    if (room <= 4)
        room = 100;
    // Cutting in the middle keeps both the start and the end of the address visible.
    m_urlLabel->setText(m_urlLabel->fontMetrics().elidedText(url, Qt::ElideMiddle, room));

    auto* row = new QHBoxLayout(this);
    // The layout already works inside the widget's contents margins set above; margins of its own
    // would inset the texts twice.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    auto* firstRow = new QHBoxLayout;
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(0);
    firstRow->addWidget(m_versionLabel);
    firstRow->addSpacing(KLiteStyle::dpiScaled(20));
    firstRow->addWidget(m_jsVersionLabel);
    firstRow->addStretch();
    texts->addLayout(firstRow);
    texts->addSpacing(KLiteStyle::dpiScaled(4));
    auto* secondRow = new QHBoxLayout;
    secondRow->setContentsMargins(0, 0, 0, 0);
    secondRow->setSpacing(0);
    secondRow->addWidget(m_urlCaptionLabel);
    secondRow->addWidget(m_urlLabel);
    secondRow->addStretch();
    texts->addLayout(secondRow);
    row->addLayout(texts);
    // Takes up the spare width, which pushes the arrow to the right edge.
    row->addStretch();

    auto* arrowColumn = new QVBoxLayout;
    arrowColumn->setContentsMargins(0, 0, 0, 0);
    arrowColumn->setAlignment(Qt::AlignVCenter);
    arrowColumn->addWidget(m_arrowLabel);
    row->addLayout(arrowColumn);
}

void REvavavaAppInfoItemForTestEnv::enterEvent(QEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void REvavavaAppInfoItemForTestEnv::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void REvavavaAppInfoItemForTestEnv::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first and the signal last, so this handler uses nothing of the card
    // once the receivers have run.
    QWidget::mouseReleaseEvent(event);
    // A press dragged off the card and released elsewhere picks nothing.
    if (rect().contains(event->pos()))
        emit runApp(m_info);
}

void REvavavaAppInfoItemForTestEnv::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The shadow goes down first, so that the white body covers its inner part.
    if (m_hovered)
        m_shadow->draw(&painter, rect());
    QRect client = m_shadow->clientRect(rect());
    // A one-pixel outline reaches one pixel beyond the rectangle at the right and bottom: a 372 by
    // 52 body is drawn as 371 by 51 to fill exactly its own area.
    client.setWidth(client.width() - 1);
    client.setHeight(client.height() - 1);
    QPen pen(QColor(54, 66, 90, 25));
    pen.setWidth(1);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::white);
    painter.drawRect(client);
}
