/*
 * Keeps the content of painted items and draws them on request. Setters store a value and emit
 * changed(), which is the owner's cue to repaint; nothing is drawn from a setter. Painting copies
 * the fields into a style option and passes it to the virtual drawAction, where the base draws
 * icon and border and the label adds its text on top. Fonts and colours are looked up in the theme
 * at each use, not stored.
 */
#include "kframeaction.h"

#include "kframetheme.h"

#include <QFontMetrics>
#include <QPainter>

KFrameAction::KFrameAction(QObject* parent) : QObject(parent) {}

KFrameAction::~KFrameAction() = default;

void KFrameAction::setRect(const QRect& rect)
{
    // An equal value emits nothing, so a client can repeat its layout without causing repaints.
    // The other setters with this test work alike.
    if (rect == m_rect)
        return;
    m_rect = rect;
    emit changed();
}

void KFrameAction::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}

void KFrameAction::setIcon(const QIcon& icon)
{
    // QIcon has no equality operator, so every call counts as a change.
    m_icon = icon;
    emit changed();
}

void KFrameAction::setBorderWidth(int width)
{
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    emit changed();
}

void KFrameAction::setBorderColor(const QColor& color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    emit changed();
}

void KFrameAction::setSpacing(int spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    emit changed();
}

void KFrameAction::setContentsMargins(const QMargins& margins)
{
    if (margins == m_margins)
        return;
    m_margins = margins;
    emit changed();
}

void KFrameAction::setContentsMargins(int left, int top, int right, int bottom)
{
    // Goes through the other overload, which compares all four sides at once and emits at most one
    // signal.
    setContentsMargins(QMargins(left, top, right, bottom));
}

void KFrameAction::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit changed();
}

void KFrameAction::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit changed();
}

QString KFrameAction::themeClass(const QString& fallback) const
{
    return KDrawHelper::getObjectThemeClassName(this, fallback);
}

void KFrameAction::initStyleOption(KStyleOptionFrameAction* option) const
{
    if (!option)
        return;
    option->rect = m_rect;
    option->text = m_text;
    option->icon = m_icon;
    option->borderColor = m_borderColor;
    option->borderWidth = m_borderWidth;
    option->spacing = m_spacing;
    option->contentsMargins = m_margins;
    // This fallback also applies to labels, which do not override this method: without a class of
    // its own, a label's border is looked up as KFrameAction, its font and text colour as
    // KLabelAction.
    option->themeClass = themeClass(QStringLiteral("KFrameAction"));
    // Assigned rather than added to, so an option used before for an enabled action does not keep
    // that flag.
    option->state = QStyle::State_None;
    if (m_enabled)
        option->state |= QStyle::State_Enabled;
}

void KFrameAction::drawAction(QPainter* painter, const KStyleOptionFrameAction* option)
{
    if (!painter || !option)
        return;
    const QRect inner = option->rect.marginsRemoved(option->contentsMargins);
    if (!option->icon.isNull()) {
        // The icon gets a square as large as the shorter side allows, at the top left: a 100x20
        // rectangle with margins 4, 2, 4, 2 leaves 92x16, so the icon is 16x16.
        const int side = std::min(inner.width(), inner.height());
        const QRect iconRect(inner.topLeft(), QSize(side, side));
        option->icon.paint(painter, iconRect);
    }
    if (option->borderWidth > 0) {
        painter->save();
        const QColor c = KDrawHelper::getColorFromTheme(
            option->themeClass, QLatin1String(KDrawHelper::Prop_Border), option->borderColor);
        painter->setPen(QPen(c, option->borderWidth));
        painter->setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path moves inwards by half the width to keep the
        // border inside the rectangle. With width 2 it lies 1 in from each edge and the stroke
        // covers 0 to 2.
        const qreal half = option->borderWidth / 2.0;
        painter->drawRect(QRectF(option->rect).adjusted(half, half, -half, -half));
        painter->restore();
    }
}

void KFrameAction::paint(QPainter* painter)
{
    paint(painter, m_rect);
}

void KFrameAction::paint(QPainter* painter, const QRect& rect)
{
    if (!painter || !m_visible)
        return;
    KStyleOptionFrameAction option;
    initStyleOption(&option);
    // Must follow initStyleOption, which writes the stored rectangle. Replacing it only in the
    // option draws the action elsewhere without moving it or emitting changed().
    option.rect = rect;
    drawAction(painter, &option);
}

KLabelAction::KLabelAction(QObject* parent) : KFrameAction(parent) {}

KLabelAction::KLabelAction(const QString& text, QObject* parent) : KFrameAction(parent)
{
    setText(text);
}

void KLabelAction::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    emit changed();
}

void KLabelAction::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_elide)
        return;
    m_elide = mode;
    emit changed();
}

QFont KLabelAction::font() const
{
    return KFrameTheme::font(themeClass(QStringLiteral("KLabelAction")),
                             QStringLiteral("KLabelAction"), 12);
}

QColor KLabelAction::textColor() const
{
    return KFrameTheme::color(themeClass(QStringLiteral("KLabelAction")),
                              QStringLiteral("KLabelAction"), QLatin1String(KDrawHelper::Prop_Text),
                              Qt::black);
}

QString KLabelAction::shownText() const
{
    const QRect inner = rect().marginsRemoved(contentsMargins());
    // Measured against the stored rectangle, so it can differ from what is drawn when paint is
    // given another one. Margins wider than the rectangle count as width 0: 10 wide with 8 on both
    // sides would give -6.
    return QFontMetrics(font()).elidedText(text(), m_elide, std::max(0, inner.width()));
}

void KLabelAction::drawAction(QPainter* painter, const KStyleOptionFrameAction* option)
{
    if (!painter || !option)
        return;
    // Drawn first so that the text lies over it, and before the test below so that a label without
    // text still shows its icon and border.
    KFrameAction::drawAction(painter, option);
    const QRect inner = option->rect.marginsRemoved(option->contentsMargins);
    if (inner.isEmpty() || option->text.isEmpty())
        return;
    painter->save();
    const QFont f = font();
    painter->setFont(f);
    QColor c = textColor();
    if (!(option->state & QStyle::State_Enabled))
        c.setAlphaF(c.alphaF() * 0.5);
    painter->setPen(c);
    // Never paint outside the rectangle, whatever the font's overhang.
    painter->setClipRect(option->rect, Qt::IntersectClip);
    // Cut again from the option's text and rectangle, not taken from shownText(), so that it fits
    // the rectangle being painted.
    const QString shown = QFontMetrics(f).elidedText(option->text, m_elide, inner.width());
    painter->drawText(inner, int(m_alignment) | Qt::TextSingleLine, shown);
    painter->restore();
}
