#pragma once
// The package chooser's content: a stack of pages, 0 the packages grouped by run mode,
// 1 "loading" while the platform is asked, 2 a message (errors, no package).

#include "kframeclientwidget.h"
#include "opensdk/launch/applaunchinfo.h"

#include <QList>
#include <QPointer>
#include <QStackedWidget>

class KAppLoadingSpinner;
class KAppPackageListModel;
class KAppPackageListView;
class KAppPkgChooseDlg;
class QLabel;

class KAppPkgChooseDlgClient : public KFrameClientWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KAppPkgChooseDlgClient)

public:
    enum Page { ListPage = 0, LoadingPage = 1, MessagePage = 2 };

    KAppPkgChooseDlgClient(QWidget* parent, KAppPkgChooseDlg* dialog);
    ~KAppPkgChooseDlgClient() override;

    // The title of a run mode's group, and the group's place in the list.
    static int groupOfRunMode(int runMode);
    static QString groupTitle(int group);

    // Shows the dialog's records in the package list while the list page shows. The list
    // is a view that paints only the rows on screen, so thousands of packages cost
    // nothing more than ten.
    void refresh();
    // Switches to a valid page, then refreshes.
    void showPage(int index);

    QStackedWidget* stack() const { return m_stack; }
    QWidget* listPage() const;
    KAppPackageListView* packageView() const { return m_view; }
    KAppPackageListModel* packageModel() const;
    QLabel* errorLabel() const { return m_errorLabel; }
    KAppLoadingSpinner* spinner() const { return m_spinner; }

signals:
    void runApp(opensdk::AppLaunchInfo info);

private slots:
    // The ground, the texts and the scroll bar follow the skin; the cards stay white.
    void applyTheme();

private:
    QPointer<KAppPkgChooseDlg> m_dialog;
    QPointer<QStackedWidget> m_stack;
    KAppPackageListView* m_view = nullptr;
    QLabel* m_loadingLabel = nullptr;
    KAppLoadingSpinner* m_spinner = nullptr;
    QLabel* m_errorLabel = nullptr;
    QColor m_textColor;
};
