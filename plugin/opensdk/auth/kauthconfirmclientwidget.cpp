/*
 * Shows the body of the authorization prompt: a description line, the account's picture and name
 * with the title of the requested scope, and two buttons that accept or reject the enclosing
 * dialog. Nothing is built until the first show; a scope set earlier is stored and used then. The
 * picture, name and title are frame actions painted by hand, while the description and buttons are
 * ordinary child widgets in a layout. Theme changes restyle the widgets and repaint the rest.
 */
#include "kauthconfirmclientwidget.h"

#include "kauthaccount.h"
#include "kauthbuttonstyle.h"
#include "kauthconfirmdlg.h"
#include "kauthtables.h"
#include "kdrawhelper.h"
#include "kframeaction.h"
#include "kframewindow.h"
#include "klitestyle.h"
#include "kstaticuseravatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

KAuthConfirmClientWidget::KAuthConfirmClientWidget(QWidget* parent, KFrameWindow* window)
    : KFrameClientWidget(parent, window)
{
    // The theme can change before the first show; applyTheme() then returns early, and initUi()
    // applies the current theme itself when it runs.
    if (window)
        connect(window, &KFrameWindow::themeChanged, this, &KAuthConfirmClientWidget::applyTheme);
}

KAuthConfirmClientWidget::~KAuthConfirmClientWidget() = default;

void KAuthConfirmClientWidget::setScope(const QString& scope)
{
    m_scope = scope;
    // Before the first show there is no title yet; initUi() reads m_scope when it creates one.
    if (m_title)
        m_title->setText(opensdk::scopeTitle(scope));
}

QString KAuthConfirmClientWidget::descriptionText() const
{
    // The cast gives null when the window is missing or is another kind of dialog, and the line is
    // then empty.
    auto* dlg = qobject_cast<KAuthConfirmDlg*>(mainwindow());
    return dlg ? dlg->description() : QString();
}

void KAuthConfirmClientWidget::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        // Set before initUi(), because the applyTheme() call at its end does nothing while the
        // flag is false.
        m_initialised = true;
        initUi();
    }
    KFrameClientWidget::showEvent(event);
}

void KAuthConfirmClientWidget::initUi()
{
    m_themeClass = KDrawHelper::getObjectThemeClassName(mainwindow(),
                                                        QStringLiteral("KAuthConfirmClientWidget"));
    const char* themeProperty = KDrawHelper::ObjectThemeClassName;

    m_avatar = new KStaticUserAvatar(this);
    m_avatar->setRect(KLiteStyle::dpiScaledRect(24, 56, 50, 50));
    m_avatar->setBorderWidth(KLiteStyle::dpiScaled(2));
    m_avatar->setBorderColor(QColor(54, 66, 90, 25));
    // Painted, like the name and title beside it: the lite frame reads them out as the
    // client's children, the picture by this name.
    m_avatar->setProperty("accessibleName", tr("Avatar"));

    const QRect avatarRect(24, 56, 50, 50);
    // Worked out in unscaled units and scaled once in setRect(). QRect::right() is left + width -
    // 1, here 73, so the name starts at x = 73 + 1 + 14 = 88 and y = 62; the title below it starts
    // at y = 86.
    const QRect nameRect(avatarRect.right() + 1 + 14, avatarRect.top() + 6, 160, 18);
    m_name = new KLabelAction(QString(), this);
    m_name->setRect(KLiteStyle::dpiScaledRect(nameRect));
    m_name->setProperty(themeProperty, m_themeClass + QStringLiteral("-UserName"));

    QRect titleRect = nameRect.translated(0, 24);
    titleRect.setHeight(16);
    m_title = new KLabelAction(opensdk::scopeTitle(m_scope), this);
    m_title->setRect(KLiteStyle::dpiScaledRect(titleRect));
    m_title->setProperty(themeProperty, m_themeClass + QStringLiteral("-Description"));

    m_actions = {m_avatar, m_name, m_title};
    // The actions are not widgets, so a change in one shows only if this widget repaints.
    for (const QPointer<KFrameAction>& a : qAsConst(m_actions))
        connect(a.data(), &KFrameAction::changed, this, QOverload<>::of(&QWidget::update));

    m_name->setText(opensdk::currentUserInfo().displayName);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(KLiteStyle::dpiScaledMargins(24, 20, 24, 24));
    column->setSpacing(0);
    m_description = new QLabel(descriptionText(), this);
    m_description->setFixedHeight(KLiteStyle::dpiScaled(20));
    column->addWidget(m_description);
    // The line stays at the top and the buttons at the bottom, with the picture between.
    column->addStretch();

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(KLiteStyle::dpiScaled(12));
    // This stretch and the one after the buttons share the spare width, which keeps the pair
    // centred.
    row->addStretch();
    m_agree = new QPushButton(tr("Agree"), this);
    m_reject = new QPushButton(tr("Reject"), this);
    for (QPushButton* b : {m_agree, m_reject}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedSize(KLiteStyle::dpiScaledSize(80, 30));
        row->addWidget(b);
    }
    m_agree->setProperty(themeProperty, m_themeClass + QStringLiteral("-Agree"));
    m_reject->setProperty(themeProperty, m_themeClass + QStringLiteral("-Reject"));
    row->addStretch();
    column->addLayout(row);

    if (KFrameWindow* w = mainwindow()) {
        connect(m_agree, &QPushButton::clicked, w, &QDialog::accept);
        connect(m_reject, &QPushButton::clicked, w, &QDialog::reject);
    }
    // Enter agrees, Escape refuses; the ring shows which button has the keyboard.
    m_agree->setFocus(Qt::OtherFocusReason);
    applyTheme();
}

void KAuthConfirmClientWidget::applyTheme()
{
    // m_description also stands for the two buttons, which initUi() creates along with it.
    if (!m_initialised || !m_description)
        return;
    m_description->setStyleSheet(opensdk::labelStyle(m_themeClass));
    m_agree->setStyleSheet(opensdk::buttonStyle(m_themeClass + QStringLiteral("-Agree")));
    m_reject->setStyleSheet(opensdk::buttonStyle(m_themeClass + QStringLiteral("-Reject")));
    update();
}

void KAuthConfirmClientWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (const QPointer<KFrameAction>& action : qAsConst(m_actions)) {
        // The list holds guarded pointers, so an action deleted elsewhere reads as null and is
        // skipped.
        if (action && action->isVisible())
            action->paint(&painter, action->rect());
    }
}
