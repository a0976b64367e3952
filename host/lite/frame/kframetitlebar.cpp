/*
 * Builds a title bar from the flags given at construction and keeps its icon and text in step with
 * the window through the window's change signals. The labels hold their font and palette until
 * updateTheme() sets them again, while the buttons look their colours up at each paint. A new
 * theme or size leads on to updateTitle(), because the cut of the text depends on both font and
 * width. Mouse presses and moves share a stored offset to drag the window, which is checked for
 * null before it is used.
 */
#include "kframetitlebar.h"

#include "kframetheme.h"
#include "kframewindow.h"
#include "klitestyle.h"
#include "kplaintext.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace
{

// A flat glyph button of the title bar; its colours come from the bar's theme class
// with "-Close" or "-Minimize" appended.
class KFrameTitleButton : public QAbstractButton
{
public:
    enum Glyph { Close, Minimize };

    KFrameTitleButton(Glyph glyph, KFrameTitleBar* bar)
        : QAbstractButton(bar), m_glyph(glyph), m_bar(bar)
    {
        // A click must not take the keyboard focus away from the window's content.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        // Has Qt repaint the button when the pointer enters or leaves, which the underMouse()
        // branch of paintEvent() relies on.
        setAttribute(Qt::WA_Hover);
        setFixedSize(KLiteStyle::dpiScaledSize(16, 16));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // With a bar of class "KAuthConfirmTitleBar", the close button asks for
        // "KAuthConfirmTitleBar-Close" first, then "KFrameTitleBar-Close", then the default given
        // in the code.
        const QString base = m_bar->themeClass() + (m_glyph == Close ? "-Close" : "-Minimize");
        const QString fallback =
            QStringLiteral("KFrameTitleBar") + (m_glyph == Close ? "-Close" : "-Minimize");
        auto color = [&](const QString& prop, const QColor& def) {
            return KFrameTheme::color(base, fallback, prop, def);
        };
        const QColor normal = color(QStringLiteral("text"), QColor(0x8b, 0x97, 0xaf));
        QColor pen = normal;
        QColor back = Qt::transparent;
        // Pressed is tested before hovered, since a pressed button usually has the pointer over it
        // as well. A theme without "background-down" gets its hover background here.
        if (isDown()) {
            pen = color(QStringLiteral("text-down"), normal);
            back = color(QStringLiteral("background-down"),
                         color(QStringLiteral("background-hover"), Qt::transparent));
        } else if (underMouse()) {
            pen = color(QStringLiteral("text-hover"), normal);
            back = color(QStringLiteral("background-hover"), Qt::transparent);
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (back.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(back);
            p.drawRoundedRect(rect(), 2, 2);
        }
        // Keeps the stroke at one pixel or more, whatever the scale.
        const qreal w = std::max<qreal>(1.0, KLiteStyle::dpiScaled(1.2));
        p.setPen(QPen(pen, w, Qt::SolidLine, Qt::RoundCap));
        // A quarter comes off each side, so a button of 16 by 16 draws its glyph in the middle 8
        // by 8, from 4 to 12.
        const QRectF r = QRectF(rect()).adjusted(width() * 0.25, height() * 0.25, -width() * 0.25,
                                                 -height() * 0.25);
        if (m_glyph == Close) {
            p.drawLine(r.topLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomLeft());
        } else {
            p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        }
    }

private:
    Glyph m_glyph;
    // The bar is also the parent and deletes the button with itself, so a plain pointer is enough.
    KFrameTitleBar* m_bar;
};

} // namespace

// The flags decide once which buttons exist; m_minimize and m_close stay null without theirs, so
// users of either must check. Both labels are created in any case, and updateTheme() and
// updateTitle() count on that.
KFrameTitleBar::KFrameTitleBar(QWidget* parent, KFrameWindow* window, int flags, bool draggable)
    : QWidget(parent ? parent : window), m_window(window), m_flags(TitleFlags(flags)),
      m_draggable(draggable)
{
    // The padding is the widget's own contents margins, so a caller's
    // setContentsMargins() sets it instead of adding to it.
    setContentsMargins(KLiteStyle::dpiScaledMargins(16, 12, 12, 12));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(KLiteStyle::dpiScaled(8));

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("iconLabel"));
    m_icon->setFixedSize(KLiteStyle::dpiScaledSize(16, 16));
    // Stays hidden until updateTitle() finds an icon that can be drawn.
    m_icon->setVisible(false);
    m_layout->addWidget(m_icon, 0, Qt::AlignVCenter);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setFixedHeight(KLiteStyle::dpiScaled(20));
    m_title->setVisible(m_flags.testFlag(TitleFlag_Title));
    // With its width hint ignored, a long title cannot force the window wider; the label takes the
    // room left over and updateTitle() cuts the text to it.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_title->setTextFormat(Qt::PlainText); // titles name pages and files
    m_layout->addWidget(m_title, 1, Qt::AlignVCenter);
    // Something has to take up the spare width in the title's place, or the buttons would not sit
    // at the right end.
    if (!m_flags.testFlag(TitleFlag_Title))
        m_layout->addStretch(1);

    if (m_flags.testFlag(TitleFlag_Minimize)) {
        m_minimize = new KFrameTitleButton(KFrameTitleButton::Minimize, this);
        m_minimize->setObjectName(QStringLiteral("minimizeButton"));
        m_minimize->setToolTip(tr("Minimize"));
        m_minimize->setAccessibleName(tr("Minimize"));
        m_layout->addWidget(m_minimize, 0, Qt::AlignVCenter);
        connect(m_minimize, &QAbstractButton::clicked, this, [this] {
            if (m_window)
                m_window->showMinimized();
        });
    }
    if (m_flags.testFlag(TitleFlag_Close)) {
        m_close = new KFrameTitleButton(KFrameTitleButton::Close, this);
        m_close->setObjectName(QStringLiteral("closeButton"));
        m_close->setToolTip(tr("Close"));
        m_close->setAccessibleName(tr("Close"));
        m_layout->addWidget(m_close, 0, Qt::AlignVCenter);
        // close() goes through the window's close event, which rejects a dialog.
        connect(m_close, &QAbstractButton::clicked, this, [this] {
            if (m_window)
                m_window->close();
        });
    }

    if (m_window) {
        connect(m_window, &QWidget::windowTitleChanged, this, &KFrameTitleBar::updateTitle);
        connect(m_window, &QWidget::windowIconChanged, this, &KFrameTitleBar::updateTitle);
    }
    updateTheme();
    updateTitle();
}

KFrameTitleBar::~KFrameTitleBar() = default;

KFrameWindow* KFrameTitleBar::frameWindow() const
{
    return m_window;
}

QString KFrameTitleBar::themeClass() const
{
    return KDrawHelper::getObjectThemeClassName(this, QStringLiteral("KFrameTitleBar"));
}

void KFrameTitleBar::updateTheme()
{
    const QString cls = themeClass();
    const QString base = QStringLiteral("KFrameTitleBar");
    m_title->setFont(KFrameTheme::font(cls, base, 14));
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText,
                 KFrameTheme::color(cls, base, QLatin1String(KDrawHelper::Prop_Text), Qt::black));
    m_title->setPalette(pal);
    // The buttons keep no colours of their own, so a repaint is all they need.
    if (m_close)
        m_close->update();
    if (m_minimize)
        m_minimize->update();
    // The same title has another width in the new font, so it is cut again.
    updateTitle();
}

void KFrameTitleBar::updateTitle()
{
    if (!m_window)
        return;
    const QIcon icon = m_window->windowIcon();
    // An icon can be non-null and still offer no sizes; showing it would leave an empty gap before
    // the title.
    const bool showIcon =
        m_flags.testFlag(TitleFlag_Icon) && !icon.isNull() && !icon.availableSizes().isEmpty();
    m_icon->setVisible(showIcon);
    if (showIcon)
        m_icon->setPixmap(icon.pixmap(m_icon->size()));
    const QString title = m_window->windowTitle();
    // The tooltip is made from the whole title, as the label may show only part of it.
    m_title->setToolTip(KPlainText::toolTip(title));
    // A label that has no width yet is measured by its size hint instead.
    const int width = m_title->width() > 0 ? m_title->width() : m_title->sizeHint().width();
    m_title->setText(QFontMetrics(m_title->font()).elidedText(title, Qt::ElideRight, width));
}

// Reacts to a change of whichever dynamic property, not just the theme class. updateTheme() must
// therefore set no dynamic property on the bar, or it would call itself again.
bool KFrameTitleBar::event(QEvent* e)
{
    // A theme class set after construction takes effect at once.
    if (e->type() == QEvent::DynamicPropertyChange)
        updateTheme();
    return QWidget::event(e);
}

// The cut starts from the window's full title and not from the text on show, so widening the bar
// brings hidden words back.
void KFrameTitleBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateTitle();
}

void KFrameTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (m_draggable && m_window && event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Pressed at (510, 310) with the window at (500, 300), the offset is (10, 10); moving the
        // pointer to (530, 320) then puts the window at (520, 310).
        m_pressOffset = event->globalPos() - m_window->frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void KFrameTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    // The held buttons are tested as well, so a drag whose release never arrived does not go on
    // when the pointer comes back.
    if (m_dragging && m_window && (event->buttons() & Qt::LeftButton))
        m_window->move(event->globalPos() - m_pressOffset);
    QWidget::mouseMoveEvent(event);
}

void KFrameTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of any button ends the drag, not just the left one.
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
