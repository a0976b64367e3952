#include "opensdk/launch/kapppackagelistmodel.h"

#include "kplaintext.h"
#include "opensdk/launch/kapppkgchoosedlgclient.h"

#include <map>

KAppPackageListModel::KAppPackageListModel(QObject* parent) : QAbstractListModel(parent) {}

KAppPackageListModel::~KAppPackageListModel() = default;

void KAppPackageListModel::setPackages(const QList<opensdk::AppLaunchInfo>& infos)
{
    beginResetModel();
    m_infos = infos.toVector();
    // The map sorts the groups by number, and each group keeps its packages in input order.
    // Packages 0, 1, 2 in groups 2, 1, 2 give the rows title 1, package 1, title 2, package 0,
    // package 2.
    std::map<int, QVector<int>> grouped;
    for (int i = 0; i < m_infos.size(); ++i)
        grouped[KAppPkgChooseDlgClient::groupOfRunMode(m_infos.at(i).runMode)].append(i);
    m_rows.clear();
    // One row per package and one title per group, five in the example.
    m_rows.reserve(m_infos.size() + int(grouped.size()));
    for (const auto& g : grouped) {
        m_rows.append({g.first, -1});
        for (int i : g.second)
            m_rows.append({g.first, i});
    }
    endResetModel();
}

QList<int> KAppPackageListModel::groups() const
{
    QList<int> out;
    for (const Row& r : m_rows)
        if (r.info < 0)
            out << r.group;
    return out;
}

int KAppPackageListModel::packageCountOf(int group) const
{
    int n = 0;
    for (const Row& r : m_rows)
        n += r.group == group && r.info >= 0;
    return n;
}

// Gives -1 for a group without packages, since such a group has no title.
int KAppPackageListModel::titleRowOf(int group) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).info < 0 && m_rows.at(i).group == group)
            return i;
    return -1;
}

// A title or a row out of range gives a default record, not an error.
opensdk::AppLaunchInfo KAppPackageListModel::infoAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).info < 0)
        return opensdk::AppLaunchInfo();
    return m_infos.at(m_rows.at(row).info);
}

int KAppPackageListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children, so a valid parent must report 0 rows.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant KAppPackageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row& row = m_rows.at(index.row());
    const bool title = row.info < 0;
    switch (role) {
    case KindRole:
        return title ? TitleRow : PackageRow;
    case GroupRole:
        return row.group;
    case FirstGroupRole:
        return title && index.row() == 0;
    default:
        break;
    }
    if (title)
        return role == Qt::DisplayRole ? KAppPkgChooseDlgClient::groupTitle(row.group) : QVariant();
    const opensdk::AppLaunchInfo& info = m_infos.at(row.info);
    switch (role) {
    case Qt::DisplayRole:
        return tr("Package Version: ") + info.appVer;
    case JsVersionRole:
        return tr("Jssdk Version: ") + info.jsVer;
    case UrlCaptionRole:
        return tr("package url: ");
    case UrlRole:
        return info.fullPkg;
    case Qt::ToolTipRole:
        return KPlainText::toolTip(info.fullPkg); // the platform's text, never markup
    case Qt::AccessibleTextRole:
        // The address it runs from: its full package, else its online address.
        return QStringList{tr("Package Version: ") + info.appVer,
                           tr("Jssdk Version: ") + info.jsVer,
                           tr("package url: ") + (info.fullPkg.isEmpty() ? info.url : info.fullPkg),
                           KAppPkgChooseDlgClient::groupTitle(row.group)}
            .join(QStringLiteral(", "));
    case InfoRole:
        return QVariant::fromValue(info);
    default:
        return QVariant();
    }
}

Qt::ItemFlags KAppPackageListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Titles are not picked; packages are, by click or keyboard.
    return index.data(KindRole).toInt() == PackageRow ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                      : Qt::ItemIsEnabled;
}
