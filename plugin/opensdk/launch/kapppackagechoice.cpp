#include "opensdk/launch/kapppackagechoice.h"

#include "opensdk/launch/kapppackagelistmodel.h"
#include "opensdk/launch/kapppackagelistview.h"
#include "opensdk/launch/kapppkgchoosedlg.h"
#include "opensdk/launch/kapppkgchoosedlgclient.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStringList>

namespace opensdk
{

namespace
{

QPointer<KAppPkgChooseDlg>& lastChooser()
{
    static QPointer<KAppPkgChooseDlg> dialog;
    return dialog;
}

} // namespace

void rememberChooser(KAppPkgChooseDlg* dialog)
{
    lastChooser() = dialog;
}

PackageChoice choosePackage(const QString& version, QString* why)
{
    KAppPkgChooseDlg* dialog = lastChooser();
    KAppPkgChooseDlgClient* client = dialog ? dialog->chooserClient() : nullptr;
    if (!dialog || !dialog->isVisible() || !client || !client->stack()) {
        *why = QStringLiteral("no package chooser is open (openapp APPID first)");
        return PackageChoice::NotChosen;
    }
    const int page = client->stack()->currentIndex();
    if (page == KAppPkgChooseDlgClient::LoadingPage)
        return PackageChoice::Loading;
    if (page != KAppPkgChooseDlgClient::ListPage) {
        *why =
            QStringLiteral("the chooser shows no packages: %1").arg(client->errorLabel()->text());
        return PackageChoice::NotChosen;
    }
    KAppPackageListView* view = client->packageView();
    KAppPackageListModel* model = view->packageModel();
    QStringList versions;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        if (index.data(KAppPackageListModel::KindRole).toInt() != KAppPackageListModel::PackageRow)
            continue;
        const QString appVer = model->infoAt(row).appVer;
        if (appVer != version) {
            versions << appVer;
            continue;
        }
        // As a person would: the card comes into view and gets the keyboard, then Enter.
        view->setCurrentIndex(index);
        view->scrollTo(index);
        QCoreApplication::postEvent(
            view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        return PackageChoice::Chosen;
    }
    *why = QStringLiteral("the chooser has no package of version \"%1\" (it lists %2)")
               .arg(version, versions.isEmpty() ? QStringLiteral("none")
                                                : versions.join(QStringLiteral(", ")));
    return PackageChoice::NotChosen;
}

} // namespace opensdk
