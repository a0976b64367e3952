#pragma once
// The body of the privileges manager: a header naming the app and one row per recorded
// privilege with a switch. Switching off asks first. Rebuilt on every change of the
// authorization manager's record; a logout closes the dialog.

#include "kframeclientwidget.h"

#include <QPointer>
#include <QString>

class KAuthListViewItem;
class KAuthManagerDlg;
class QLabel;
class QListWidget;

class KAuthManagerClientWidget : public KFrameClientWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KAuthManagerClientWidget)

public:
    KAuthManagerClientWidget(QWidget* parent, KFrameWindow* window);
    ~KAuthManagerClientWidget() override;

    // Builds the header and the list once.
    void initUi();
    // Rows again from the manager's record of the current user.
    void refresh();

    bool isInitialised() const { return m_initialised; }
    QListWidget* listWidget() const { return m_list; }
    QLabel* headerLabel() const { return m_header; }
    // The rows in list order.
    QList<KAuthListViewItem*> rows() const;

signals:
    void authStateChanged(const QString& scope, bool bOpen);

private slots:
    void onItemStateChanged(int state);
    void onLoginStatusChanged();
    void onNotifyAuthChanged();
    void onThemeChanged();

private:
    KAuthManagerDlg* dialog() const;
    // The question before switching a scope off, and what follows the answer.
    void askSwitchOff(QPointer<KAuthListViewItem> row, const QString& scope, const QString& appId);
    void applyTheme();
    void updateHeader(bool empty);

    bool m_initialised = false;
    QListWidget* m_list = nullptr;
    QLabel* m_header = nullptr;
    QString m_appName;
    QString m_themeClass;
};
