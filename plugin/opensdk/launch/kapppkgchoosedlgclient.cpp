#include "opensdk/launch/kapppkgchoosedlgclient.h"

#include "kdrawhelper.h"
#include "kframetheme.h"
#include "kframewindow.h"
#include "klitestyle.h"
#include "opensdk/launch/kapploadingspinner.h"
#include "opensdk/launch/kapppkgchoosedlg.h"
#include "opensdk/launch/kappversioninfoitem.h"

#include <QLabel>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

KAppPkgChooseDlgClient::KAppPkgChooseDlgClient(QWidget* parent, KAppPkgChooseDlg* dialog)
    : KFrameClientWidget(parent, dialog), m_dialog(dialog)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // Thousands of packages are possible: the list scrolls.
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("packageScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listPage = new QWidget;
    m_listPage->setObjectName(QStringLiteral("packageList"));
    m_scroll->setWidget(m_listPage);
    m_scroll->viewport()->setAutoFillBackground(true);
    m_listPage->setAutoFillBackground(true);
    m_stack->addWidget(m_scroll);

    auto* loading = new QWidget(m_stack);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    loadingLayout->setSpacing(KLiteStyle::dpiScaled(8));
    loadingLayout->addStretch();
    m_spinner = new KAppLoadingSpinner(loading);
    m_spinner->setFixedSize(KLiteStyle::dpiScaledSize(40, 40));
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_loadingLabel = new QLabel(tr("Loading..."), loading);
    m_loadingLabel->setObjectName(QStringLiteral("loadingLabel"));
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(m_loadingLabel);
    loadingLayout->addStretch();
    m_stack->addWidget(loading);

    auto* message = new QWidget(m_stack);
    auto* messageLayout = new QVBoxLayout(message);
    messageLayout->setContentsMargins(KLiteStyle::dpiScaledMargins(24, 24, 24, 24));
    m_errorLabel = new QLabel(message);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    // Replies are outside text: never read them as markup.
    m_errorLabel->setTextFormat(Qt::PlainText);
    messageLayout->addWidget(m_errorLabel);
    m_stack->addWidget(message);

    if (dialog)
        connect(dialog, &KFrameWindow::themeChanged, this, &KAppPkgChooseDlgClient::applyTheme);
    applyTheme();
}

void KAppPkgChooseDlgClient::applyTheme()
{
    const bool dark = KLiteStyle::isDarkSkin();
    const QString base = QStringLiteral("KFrameClientWidget");
    const QString cls = KDrawHelper::getObjectThemeClassName(this, base);
    const QColor text =
        KFrameTheme::color(cls, base, QLatin1String(KDrawHelper::Prop_Text),
                           dark ? QColor(0xb4, 0xbb, 0xc8) : QColor(0x36, 0x42, 0x5a));
    const QFont font = KFrameTheme::font(cls, base, 12);
    m_textColor = text;
    for (KAppVersionInfoItem* group : groups())
        group->setTitleColor(text);

    // The list's ground sets the white cards off in either skin.
    const QString list = QStringLiteral("KAppPkgChooseDlgClient-List");
    const QColor ground =
        KDrawHelper::getColorFromTheme(list, QLatin1String(KDrawHelper::Prop_Background),
                                       dark ? QColor(0x23, 0x24, 0x28) : QColor(0xf5, 0xf6, 0xf8));
    QPalette pal = m_listPage->palette();
    pal.setColor(QPalette::Window, ground);
    m_listPage->setPalette(pal);
    m_scroll->viewport()->setPalette(pal);

    for (QLabel* label : {m_loadingLabel, m_errorLabel}) {
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, text);
        label->setPalette(lp);
        label->setFont(font);
    }

    const QColor handle =
        KDrawHelper::getColorFromTheme(list, QStringLiteral("handle-background"),
                                       dark ? QColor(0x5a, 0x5e, 0x66) : QColor(194, 198, 205));
    const QColor handleHover =
        KDrawHelper::getColorFromTheme(list, QStringLiteral("handle-background-hover"),
                                       dark ? QColor(0x6b, 0x72, 0x80) : QColor(160, 166, 177));
    const int width = KLiteStyle::dpiScaled(6);
    m_scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{width:%1px;background:%3;margin:0}"
                       "QScrollBar::handle:vertical{background:%4;min-height:%5px;"
                       "border-radius:%2px}"
                       "QScrollBar::handle:vertical:hover{background:%6}"
                       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{"
                       "background:none}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;"
                       "border:none}")
            .arg(width)
            .arg(width / 2)
            .arg(ground.name(), handle.name())
            .arg(KLiteStyle::dpiScaled(40))
            .arg(handleHover.name()));
}

KAppPkgChooseDlgClient::~KAppPkgChooseDlgClient() = default;

int KAppPkgChooseDlgClient::groupOfRunMode(int runMode)
{
    switch (runMode) {
    case 7:
        return 0;
    case 1:
        return 1;
    case 0:
        return 2;
    case 6:
        return 3;
    default:
        return 4;
    }
}

QString KAppPkgChooseDlgClient::groupTitle(int group)
{
    switch (group) {
    case 0:
        return tr("Test Address");
    case 1:
        return tr("Audit Address");
    case 2:
        return tr("Ready For Audit");
    case 3:
        return tr("Online Address");
    default:
        return tr("Other");
    }
}

QList<KAppVersionInfoItem*> KAppPkgChooseDlgClient::groups() const
{
    QList<KAppVersionInfoItem*> list;
    for (const auto& group : m_groups)
        if (group)
            list.append(group.data());
    return list;
}

void KAppPkgChooseDlgClient::showPage(int index)
{
    if (m_stack && index >= 0 && index < m_stack->count())
        m_stack->setCurrentIndex(index);
    refresh();
}

void KAppPkgChooseDlgClient::refresh()
{
    if (!m_listPage || !m_stack || m_stack->currentIndex() != ListPage)
        return;
    auto* layout = qobject_cast<QVBoxLayout*>(m_listPage->layout());
    if (!layout) {
        layout = new QVBoxLayout(m_listPage);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->setAlignment(Qt::AlignHCenter);
    }
    for (const auto& group : qAsConst(m_groups)) {
        if (group) {
            group->removeEventFilter(this);
            group->hide();
            group->deleteLater();
        }
    }
    m_groups.clear();
    // The stretch and spacings of the previous list go too.
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;

    const QList<opensdk::AppLaunchInfo> records =
        m_dialog ? m_dialog->launchInfos() : QList<opensdk::AppLaunchInfo>();
    if (records.isEmpty()) {
        m_errorLabel->setText(tr("this app has no validate package"));
        m_stack->setCurrentIndex(MessagePage);
        return;
    }

    QMap<int, QList<opensdk::AppLaunchInfo>> grouped;
    for (const opensdk::AppLaunchInfo& info : records)
        grouped[groupOfRunMode(info.runMode)].append(info);

    int height = 0;
    bool first = true;
    for (auto it = grouped.cbegin(); it != grouped.cend(); ++it) {
        if (!first) {
            const int spacing = KLiteStyle::dpiScaled(14);
            layout->addSpacing(spacing);
            height += spacing;
        }
        first = false;
        auto* group = new KAppVersionInfoItem(m_listPage, groupTitle(it.key()), it.value());
        group->setTitleColor(m_textColor);
        connect(group, &KAppVersionInfoItem::runApp, this, &KAppPkgChooseDlgClient::runApp,
                Qt::UniqueConnection);
        layout->addWidget(group);
        m_groups.append(group);
        height += group->height();
    }
    m_listPage->setFixedHeight(height);
    layout->addStretch();
}
