#include "opensdk/launch/kapppackagedelegate.h"

#include "kliteboxshadow.h"
#include "klitestyle.h"
#include "opensdk/launch/kapppackagelistmodel.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>

#include <algorithm>
#include <cmath>

KAppPackageDelegate::KAppPackageDelegate(QWidget* view)
    : QStyledItemDelegate(view),
      m_shadow(new KLiteBoxShadow(view, 0, KLiteStyle::dpiScaled(2), KLiteStyle::dpiScaled(12),
                                  QColor(0, 0, 0, 51), 0)),
      m_titleColor(0x36, 0x42, 0x5a)
{
    const QSize arrow = KLiteStyle::dpiScaledSize(16, 16);
    // Drawn at twice the size, so it stays sharp on a high-density screen too.
    m_arrow = QIcon(QStringLiteral(":/right_arrow.svg")).pixmap(arrow * 2);
}

KAppPackageDelegate::~KAppPackageDelegate() = default;

QColor KAppPackageDelegate::cardTextColor()
{
    return QColor(0x36, 0x42, 0x5a);
}

QColor KAppPackageDelegate::focusColor()
{
    return QColor(0x1a, 0x4a, 0xa8);
}

int KAppPackageDelegate::textWidth(const QFont& font, const QString& text)
{
    // Rounded up: the whole-pixel advance can fall short of what the glyphs take (a
    // Chinese caption in a fallback font), and eliding to it cut the version off after
    // its first digit.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QString KAppPackageDelegate::fitted(const QFont& font, const QString& text, int width)
{
    if (textWidth(font, text) <= width)
        return text;
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

QSize KAppPackageDelegate::cardSize() const
{
    return m_shadow->outerSize(KLiteStyle::dpiScaledSize(372, 52));
}

int KAppPackageDelegate::titleHeight()
{
    return KLiteStyle::dpiScaled(22);
}

int KAppPackageDelegate::groupSpacing()
{
    return KLiteStyle::dpiScaled(14);
}

// Measured from the outer edge of the shadow, so the shadow's margins are added to the card's own
// padding.
QMargins KAppPackageDelegate::cardContentMargins() const
{
    return m_shadow->margins() + KLiteStyle::dpiScaledMargins(9, 6, 10, 6);
}

int KAppPackageDelegate::groupWidth() const
{
    // A group is as wide as a card plus the shadow margin it is pushed right by.
    return m_shadow->margins().left() + std::max(KLiteStyle::dpiScaled(372), cardSize().width());
}

QRect KAppPackageDelegate::cardRect(const QRect& rowRect) const
{
    // Centres the group: in a row 500 wide, a group of 400 starts at 50. In a row narrower than
    // the group it starts at the row's left edge and is not pushed out to the left.
    const int left = rowRect.left() + std::max(0, (rowRect.width() - groupWidth()) / 2);
    return QRect(QPoint(left + m_shadow->margins().left(), rowRect.top()), cardSize());
}

QRect KAppPackageDelegate::titleRect(const QRect& rowRect, bool firstGroup) const
{
    const int left = rowRect.left() + std::max(0, (rowRect.width() - groupWidth()) / 2);
    // The gap is part of the title's row and lies above the text, matching the extra height
    // sizeHint() gives every title but the first.
    const int top = rowRect.top() + (firstGroup ? 0 : groupSpacing());
    return QRect(left + m_shadow->margins().left(), top, groupWidth() - m_shadow->margins().left(),
                 titleHeight());
}

QSize KAppPackageDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Fixed heights, no font metrics: the view asks for every row when it lays out.
    if (index.data(KAppPackageListModel::KindRole).toInt() == KAppPackageListModel::TitleRow)
        return QSize(groupWidth(), titleHeight() + (index.row() == 0 ? 0 : groupSpacing()));
    return QSize(groupWidth(), cardSize().height());
}

QString KAppPackageDelegate::shownUrl(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    const QFontMetrics metrics(option.font);
    const QString caption = index.data(KAppPackageListModel::UrlCaptionRole).toString();
    const QMargins margins = cardContentMargins();
    // What is left of the card after its margins, the caption and the arrow's 16.
    int room = cardSize().width() - margins.left() - margins.right() -
               metrics.horizontalAdvance(caption) - KLiteStyle::dpiScaled(16);
    // If the caption leaves 4 pixels or less, the address is cut to a width of 100 instead.
    if (room <= 4)
        room = 100;
    return metrics.elidedText(index.data(KAppPackageListModel::UrlRole).toString(), Qt::ElideMiddle,
                              room);
}

void KAppPackageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    painter->save();
    painter->setFont(option.font);
    if (index.data(KAppPackageListModel::KindRole).toInt() == KAppPackageListModel::TitleRow) {
        paintTitle(painter, option, index);
    } else {
        const QRect outer = cardRect(option.rect);
        // The card the keyboard is on keeps its shadow while the pointer is elsewhere.
        const bool focused = option.state & QStyle::State_HasFocus;
        paintCardFrame(painter, outer, index.row() == m_highlighted || focused, focused);
        paintCardText(painter, option, index, outer);
    }
    painter->restore();
}

void KAppPackageDelegate::paintTitle(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    painter->setPen(m_titleColor);
    const QRect r = titleRect(option.rect, index.row() == 0);
    painter->drawText(
        r, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(option.font).elidedText(index.data().toString(), Qt::ElideRight, r.width()));
}

void KAppPackageDelegate::paintCardFrame(QPainter* painter, const QRect& outer, bool shadowed,
                                         bool focused) const
{
    if (shadowed)
        m_shadow->draw(painter, outer);
    QRect client = m_shadow->clientRect(outer);
    client.setWidth(client.width() - 1);
    client.setHeight(client.height() - 1);
    QPen pen(QColor(54, 66, 90, 25));
    pen.setWidth(1);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::white);
    painter->drawRect(client);
    if (focused) {
        // The focus ring, inside the card's edge: 3:1 or more against the white card and
        // the list's ground in either skin.
        const int ring = std::max(1, KLiteStyle::dpiScaled(2));
        QPen focusPen(focusColor());
        focusPen.setWidth(ring);
        focusPen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(focusPen);
        painter->setBrush(Qt::NoBrush);
        const qreal half = ring / 2.0;
        painter->drawRect(QRectF(client).adjusted(half, half, -half + 1, -half + 1));
    }
}

void KAppPackageDelegate::paintCardText(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index, const QRect& outer) const
{
    // Two lines of text, centred on the card's height, and the arrow on the right.
    const QFontMetrics metrics(option.font);
    const QRect content = outer.marginsRemoved(cardContentMargins());
    const QSize arrowSize = KLiteStyle::dpiScaledSize(16, 16);
    const QRect arrow(QPoint(content.right() - arrowSize.width() + 1,
                             content.top() + (content.height() - arrowSize.height()) / 2),
                      arrowSize);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(arrow, m_arrow);

    const int line = metrics.height();
    const int gap = KLiteStyle::dpiScaled(4);
    const int top = content.top() + (content.height() - 2 * line - gap) / 2;
    const int textRight = arrow.left() - 1;
    painter->setPen(cardTextColor());
    const QString version = index.data().toString();
    const int versionWidth = std::min(textWidth(option.font, version), textRight - content.left());
    painter->drawText(QRect(content.left(), top, versionWidth, line),
                      Qt::AlignLeft | Qt::AlignVCenter, fitted(option.font, version, versionWidth));
    const int jsLeft = content.left() + versionWidth + KLiteStyle::dpiScaled(20);
    if (jsLeft < textRight)
        painter->drawText(
            QRect(jsLeft, top, textRight - jsLeft, line), Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(index.data(KAppPackageListModel::JsVersionRole).toString(),
                               Qt::ElideRight, textRight - jsLeft));
    const QString caption = index.data(KAppPackageListModel::UrlCaptionRole).toString();
    const int captionWidth = metrics.horizontalAdvance(caption);
    const int second = top + line + gap;
    painter->drawText(QRect(content.left(), second, captionWidth, line),
                      Qt::AlignLeft | Qt::AlignVCenter, caption);
    painter->drawText(QRect(content.left() + captionWidth, second,
                            std::max(0, textRight - content.left() - captionWidth), line),
                      Qt::AlignLeft | Qt::AlignVCenter, shownUrl(option, index));
}
