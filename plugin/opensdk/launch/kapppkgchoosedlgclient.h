#pragma once
// The package chooser's content: a stack of pages, 0 the packages grouped by run mode,
// 1 "loading" while the platform is asked, 2 a message (errors, no package).

#include "kframeclientwidget.h"
#include "opensdk/launch/applaunchinfo.h"

#include <QList>
#include <QPointer>
#include <QStackedWidget>

class KAppLoadingSpinner;
class KAppPkgChooseDlg;
class KAppVersionInfoItem;
class QLabel;
class QScrollArea;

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

    // Rebuilds the package list from the dialog's records while the list page shows.
    void refresh();
    // Switches to a valid page, then refreshes.
    void showPage(int index);

    QStackedWidget* stack() const { return m_stack; }
    QWidget* listPage() const { return m_listPage; }
    QLabel* errorLabel() const { return m_errorLabel; }
    KAppLoadingSpinner* spinner() const { return m_spinner; }
    QList<KAppVersionInfoItem*> groups() const;

signals:
    void runApp(opensdk::AppLaunchInfo info);

private slots:
    // The ground, the texts and the scroll bar follow the skin; the cards stay white.
    void applyTheme();

private:
    QPointer<KAppPkgChooseDlg> m_dialog;
    QPointer<QWidget> m_listPage;
    QPointer<QStackedWidget> m_stack;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_loadingLabel = nullptr;
    KAppLoadingSpinner* m_spinner = nullptr;
    QLabel* m_errorLabel = nullptr;
    QList<QPointer<KAppVersionInfoItem>> m_groups;
    QColor m_textColor;
};
