#include "opensdk/launch/kapppkgchoosedlgclient.h"

#include "klitestyle.h"
#include "opensdk/launch/kapppkgchoosedlg.h"
#include "opensdk/launch/kappversioninfoitem.h"

#include <QLabel>
#include <QMap>
#include <QScrollArea>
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
    // Cards are white on a light ground, in either skin, as the platform's pages are.
    QPalette ground = m_scroll->viewport()->palette();
    ground.setColor(QPalette::Window, QColor(0xf5, 0xf6, 0xf8));
    m_scroll->viewport()->setPalette(ground);
    m_scroll->viewport()->setAutoFillBackground(true);
    m_listPage->setPalette(ground);
    m_listPage->setAutoFillBackground(true);
    m_stack->addWidget(m_scroll);

    auto* loading = new QLabel(tr("Loading..."), m_stack);
    loading->setObjectName(QStringLiteral("loadingLabel"));
    loading->setAlignment(Qt::AlignCenter);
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
        connect(group, &KAppVersionInfoItem::runApp, this, &KAppPkgChooseDlgClient::runApp,
                Qt::UniqueConnection);
        layout->addWidget(group);
        m_groups.append(group);
        height += group->height();
    }
    m_listPage->setFixedHeight(height);
    layout->addStretch();
}
