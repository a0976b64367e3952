#pragma once
// A painted item of a frame client widget: not a widget of its own, just a rectangle,
// a text, an icon and a border that the client draws in its paintEvent. Light enough
// to keep dozens of them on one widget.

#include <QColor>
#include <QIcon>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStyleOption>

class QPainter;

// What an action hands to its drawing: the common style fields plus its own content.
class KStyleOptionFrameAction : public QStyleOption
{
public:
    enum { Type = SO_CustomBase + 0x4b01 };
    enum { Version = 1 };
    KStyleOptionFrameAction() : QStyleOption(Version, Type) {}

    QString text;
    QIcon icon;
    QColor borderColor;
    int borderWidth = 0;
    int spacing = 0;
    QMargins contentsMargins;
    QString themeClass;
};

class KFrameAction : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KFrameAction)

public:
    explicit KFrameAction(QObject* parent = nullptr);
    ~KFrameAction() override;

    QRect rect() const { return m_rect; }
    void setRect(const QRect& rect);
    QString text() const { return m_text; }
    void setText(const QString& text);
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon& icon);
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    int spacing() const { return m_spacing; }
    void setSpacing(int spacing);
    QMargins contentsMargins() const { return m_margins; }
    void setContentsMargins(const QMargins& margins);
    void setContentsMargins(int left, int top, int right, int bottom);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The action's theme class, or fallback when none was set on it.
    QString themeClass(const QString& fallback = QString()) const;

    // Fills the option from the action; subclasses add their content.
    virtual void initStyleOption(KStyleOptionFrameAction* option) const;
    // Paints the action into option->rect.
    virtual void drawAction(QPainter* painter, const KStyleOptionFrameAction* option);
    // initStyleOption, the rectangle, drawAction: what a client's paintEvent calls.
    void paint(QPainter* painter);
    void paint(QPainter* painter, const QRect& rect);

signals:
    // Something that is painted changed; the owning client repaints.
    void changed();

private:
    QRect m_rect;
    QString m_text;
    QIcon m_icon;
    int m_borderWidth = 0;
    QColor m_borderColor;
    int m_spacing = 0;
    QMargins m_margins;
    bool m_visible = true;
    bool m_enabled = true;
};

// A line of text, drawn with its theme class's text font and colour and cut with an
// ellipsis where it does not fit its rectangle.
class KLabelAction : public KFrameAction
{
    Q_OBJECT
    Q_DISABLE_COPY(KLabelAction)

public:
    explicit KLabelAction(QObject* parent = nullptr);
    KLabelAction(const QString& text, QObject* parent = nullptr);

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    Qt::TextElideMode elideMode() const { return m_elide; }
    void setElideMode(Qt::TextElideMode mode);
    // The text as it fits the rectangle with the theme font.
    QString shownText() const;
    QFont font() const;
    QColor textColor() const;

    void drawAction(QPainter* painter, const KStyleOptionFrameAction* option) override;

private:
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::TextElideMode m_elide = Qt::ElideRight;
};
