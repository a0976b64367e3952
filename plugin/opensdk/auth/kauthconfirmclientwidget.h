#pragma once
// The body of the confirm dialog: what the app wants, the user's picture, name and the
// privilege's title (painted items), and the "Agree" and "Reject" buttons. Built on the
// first show, when the dialog has its scope and description.

#include "kframeclientwidget.h"

#include <QList>
#include <QPointer>
#include <QString>

class KFrameAction;
class KLabelAction;
class KStaticUserAvatar;
class QLabel;
class QPushButton;

class KAuthConfirmClientWidget : public KFrameClientWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KAuthConfirmClientWidget)

public:
    KAuthConfirmClientWidget(QWidget* parent, KFrameWindow* window);
    ~KAuthConfirmClientWidget() override;

    QString scope() const { return m_scope; }
    void setScope(const QString& scope);

    bool isInitialised() const { return m_initialised; }
    KStaticUserAvatar* avatarAction() const { return m_avatar; }
    KLabelAction* nameAction() const { return m_name; }
    KLabelAction* titleAction() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }
    QPushButton* agreeButton() const { return m_agree; }
    QPushButton* rejectButton() const { return m_reject; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void initUi();
    // Style sheets from the theme; again after a skin switch.
    void applyTheme();
    QString descriptionText() const;

    bool m_initialised = false;
    KStaticUserAvatar* m_avatar = nullptr;
    KLabelAction* m_name = nullptr;
    KLabelAction* m_title = nullptr;
    QList<QPointer<KFrameAction>> m_actions;
    QString m_scope;
    QString m_themeClass;
    QLabel* m_description = nullptr;
    QPushButton* m_agree = nullptr;
    QPushButton* m_reject = nullptr;
};
