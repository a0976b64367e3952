#pragma once
// Paints the package chooser's rows as its cards looked: a group's title, and for each
// package a white card with its version, script-interface version and address (cut in
// the middle to fit) and an arrow, with a shadow while the pointer is over it. Only the
// rows on screen are painted; nothing is made per row.

#include <QColor>
#include <QPixmap>
#include <QStyledItemDelegate>

class KLiteBoxShadow;

class KAppPackageDelegate : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY(KAppPackageDelegate)

public:
    // The view owns the delegate; the card's shadow is made for it.
    explicit KAppPackageDelegate(QWidget* view);
    ~KAppPackageDelegate() override;

    // The titles follow the skin; the cards are white, with dark texts, in every skin.
    void setTitleColor(const QColor& color) { m_titleColor = color; }
    QColor titleColor() const { return m_titleColor; }
    static QColor cardTextColor();
    // The ring of the card that has the keyboard focus (cards are white in every skin).
    static QColor focusColor();
    // The room a line of text takes, and the text as shown in width: whole when it fits
    // that room, else cut at the end.
    static int textWidth(const QFont& font, const QString& text);
    static QString fitted(const QFont& font, const QString& text, int width);

    KLiteBoxShadow* shadow() const { return m_shadow; }
    // The card's size with its shadow (372 x 52 inside it), a title's height (22), the
    // gap above every title but the first (14), and how far the card sits right of the
    // title (the shadow's left margin).
    QSize cardSize() const;
    static int titleHeight();
    static int groupSpacing();
    // Where a row's card or title goes in a row's rectangle: centred, as wide as a group.
    QRect cardRect(const QRect& rowRect) const;
    QRect titleRect(const QRect& rowRect, bool firstGroup) const;
    // The address as the card shows it, cut in the middle to the room the card leaves.
    QString shownUrl(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Set by the view: the row under the pointer (or the keyboard's), drawn with a shadow.
    void setHighlightedRow(int row) { m_highlighted = row; }
    int highlightedRow() const { return m_highlighted; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintTitle(QPainter* painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index) const;
    void paintCardFrame(QPainter* painter, const QRect& outer, bool shadowed, bool focused) const;
    void paintCardText(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index, const QRect& outer) const;
    QMargins cardContentMargins() const;
    int groupWidth() const;

    KLiteBoxShadow* m_shadow;
    QColor m_titleColor;
    QPixmap m_arrow;
    int m_highlighted = -1;
};
