#pragma once
// The package chooser's list as a model: the packages grouped by run mode, each group a
// title row followed by one row per package, in the order the chooser shows them. A
// view makes no widget per row, so any number of packages costs only what is on screen.

#include "opensdk/launch/applaunchinfo.h"

#include <QAbstractListModel>
#include <QList>
#include <QVector>

class KAppPackageListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY(KAppPackageListModel)

public:
    enum RowKind { TitleRow, PackageRow };
    enum Role {
        KindRole = Qt::UserRole + 1, // RowKind
        GroupRole,                   // the run-mode group (KAppPkgChooseDlgClient::groupOfRunMode)
        FirstGroupRole,              // bool: the title row of the first group shown
        InfoRole,                    // opensdk::AppLaunchInfo, package rows
        JsVersionRole,               // "Jssdk Version: …", package rows
        UrlCaptionRole,              // "package url: ", package rows
        UrlRole,                     // the package's address, whole, package rows
    };
    // Qt::DisplayRole is the group's title or the package's "Package Version: …";
    // Qt::ToolTipRole the package's whole address; Qt::AccessibleTextRole, what a screen
    // reader says of a package: its version, script-interface version, address (its full
    // package, else its online address) and group.

    explicit KAppPackageListModel(QObject* parent = nullptr);
    ~KAppPackageListModel() override;

    // Groups infos by run mode (ascending group, the reply's order within one).
    void setPackages(const QList<opensdk::AppLaunchInfo>& infos);
    int packageCount() const { return m_infos.size(); }
    // The groups shown, in order, and how many packages each holds.
    QList<int> groups() const;
    int packageCountOf(int group) const;
    // The row of the group's title, -1 when it is not shown.
    int titleRowOf(int group) const;
    opensdk::AppLaunchInfo infoAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        int group;
        int info; // index into m_infos; -1 for a title row
    };
    QVector<Row> m_rows;
    QVector<opensdk::AppLaunchInfo> m_infos;
};
