#pragma once
// The privileges manager: the scopes the current user recorded for the app, one row
// each with a switch. Switching goes back to the authorization manager; every change
// of its record refreshes the rows. Opened without waiting; deletes itself when closed.

#include "kframewindow.h"

#include <QPointer>
#include <QString>

class KAuthManagerClientWidget;
class REvavAvaAuthManager;

class KAuthManagerDlg : public KFrameWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(KAuthManagerDlg)

public:
    KAuthManagerDlg(QWidget* parent, int flags, bool autoInit = true);
    ~KAuthManagerDlg() override;

    // Before the first show: the manager (not owned), the app's name and id.
    void setAuthManager(REvavAvaAuthManager* manager, const QString& appName, const QString& appId);
    REvavAvaAuthManager* authManager() const;
    QString appName() const;
    QString appId() const;

    KAuthManagerClientWidget* managerClient() const;

signals:
    void authStateChanged(const QString& scope, bool bOpen);

protected:
    void beforeInitUi() override;
    KFrameTitleBar* createTitleBar() override;
    KFrameClientWidget* createClientWidget() override;

private:
    // The manager may go first (at quit): the rows then stay as they are.
    QPointer<REvavAvaAuthManager> m_manager;
    QString m_appName;
    QString m_appId;
};
