#pragma once
// The small modal window in which the user allows ("Agree") or refuses one scope for an
// app. The authorization manager creates it, gives it the scope and its description,
// runs it and reads the result: accepted means agreed. A logout while it is open
// rejects it; closing it by its title bar refuses too.

#include "kframewindow.h"

#include <QString>

class KAuthConfirmClientWidget;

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

    KAuthConfirmClientWidget* confirmClient() const;

protected:
    void beforeInitUi() override;
    KFrameTitleBar* createTitleBar() override;
    KFrameClientWidget* createClientWidget() override;

private slots:
    void onLoginInfoChanged();
    void onUserInfoChanged();

private:
    QString m_description;
    QString m_scope;
};
