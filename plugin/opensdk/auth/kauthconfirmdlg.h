#pragma once
// The small modal window in which the user allows ("Agree") or refuses one scope for an
// app. The authorization manager creates it, gives it the scope and its description,
// runs it and reads the result: accepted means agreed. A logout while it is open
// rejects it.

#include "kframewindow.h"

#include <QString>

class KAuthConfirmDlg : public KFrameWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(KAuthConfirmDlg)

public:
    KAuthConfirmDlg(QWidget* parent, int flags, bool autoInit = true);
    ~KAuthConfirmDlg() override;

    QString description() const;
    void setDescription(const QString& description);
    QString scope() const;
    void setScope(const QString& scope);

private slots:
    void onLoginInfoChanged();
    void onUserInfoChanged();

private:
    struct Private;
    Private* d;
};
