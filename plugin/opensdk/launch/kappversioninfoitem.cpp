/*
 * Shows one group of packages as a title above a column of cards. The cards are made in the
 * constructor, so the widget has its size before it is shown, while the label and layout wait for
 * the first showEvent. A card's runApp is passed on through the signal of the same name.
 */
#include "opensdk/launch/kappversioninfoitem.h"

#include "kliteboxshadow.h"
#include "klitestyle.h"
#include "opensdk/launch/revavavaappinfoitemfortestenv.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

KAppVersionInfoItem::KAppVersionInfoItem(QWidget* parent, const QString& title,
                                         const QList<opensdk::AppLaunchInfo>& infos)
    : QWidget(parent), m_title(title), m_infos(infos)
{
    QFont f = font();
    f.setPixelSize(KLiteStyle::dpiScaled(12));
    f.setFamily(QStringLiteral("Microsoft YaHei"));
    setFont(f);

    // The title's 22 plus each card's height and spacing: unscaled, two cards 80 high with no
    // spacing make 182.
    int height = KLiteStyle::dpiScaled(22);
    int width = KLiteStyle::dpiScaled(372);
    for (const opensdk::AppLaunchInfo& info : m_infos) {
        auto* card = new REvavavaAppInfoItemForTestEnv(this, info, 1);
        m_cards.append(card);
        height += card->height() + m_cardSpacing;
        width = std::max(width, card->width());
    }
    setFixedSize(width, height);
}

KAppVersionInfoItem::~KAppVersionInfoItem() = default;

// May be called before the label exists: the colour is kept and initUi() applies it. An invalid
// colour leaves the label's palette alone.
void KAppVersionInfoItem::setTitleColor(const QColor& color)
{
    m_titleColor = color;
    if (!m_titleLabel || !color.isValid())
        return;
    QPalette pal = m_titleLabel->palette();
    pal.setColor(QPalette::WindowText, color);
    m_titleLabel->setPalette(pal);
}

void KAppVersionInfoItem::showEvent(QShowEvent* event)
{
    // Show events come again after each hide. A second initUi() would add another title and widen
    // the box once more.
    if (!m_initialised) {
        m_initialised = true;
        initUi();
    }
    QWidget::showEvent(event);
}

void KAppVersionInfoItem::initUi()
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignHCenter);

    m_titleLabel = new QLabel(m_title, this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setFixedHeight(KLiteStyle::dpiScaled(22));
    setTitleColor(m_titleColor);
    m_layout->addWidget(m_titleLabel);

    // Finds the smallest left shadow margin, with -1 for none seen yet: margins of 14 and 12 give
    // 12, and a group without cards gets 0. The title then lines up with that inset.
    int left = -1;
    for (REvavavaAppInfoItemForTestEnv* card : qAsConst(m_cards)) {
        connect(card, &REvavavaAppInfoItemForTestEnv::runApp, this, &KAppVersionInfoItem::runApp,
                Qt::UniqueConnection);
        m_layout->addWidget(card);
        m_layout->addSpacing(m_cardSpacing);
        const int margin = card->shadow()->margins().left();
        left = left < 0 ? margin : std::min(left, margin);
    }
    m_layout->addStretch();
    QMargins margins = contentsMargins();
    margins.setLeft(left < 0 ? 0 : left);
    setContentsMargins(margins);
    // The margin pushes the cards right: widen the box by as much, or their right edge
    // and shadow are cut off.
    setFixedWidth(width() + margins.left());
}
