#pragma once
// The privileges manager: the scopes the current user recorded for the app, one row
// each with a switch. Switching goes back to the authorization manager; every change
// of its record refreshes the rows. Opened without waiting; deletes itself when closed.

#include "kframewindow.h"

#include <QString>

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

signals:
    void authStateChanged(const QString& scope, bool bOpen);

private:
    struct Private;
    Private* d;
};
