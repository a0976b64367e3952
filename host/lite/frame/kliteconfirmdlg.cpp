/*
 * Builds a modal message box, runs it and reports which button ended it. The constructor runs the
 * frame's init at once, so the labels and the button row exist before a caller sets text, icon or
 * buttons. Each of those changes goes through updateMessage(), which lays the message out again
 * and resizes the window to fit. Each button carries its role and style as dynamic properties,
 * read back when it is clicked or restyled. The static information() wraps the sequence:
 * construct, fill, exec(), read the role, delete.
 */
#include "kliteconfirmdlg.h"

#include "kframeclientwidget.h"
#include "kframetheme.h"
#include "kframetitlebar.h"
#include "kliteboxshadow.h"
#include "klitestyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

const char kRoleProperty[] = "liteConfirmRole";
const char kStyleProperty[] = "liteConfirmStyle";

// Design pixels at 96 dpi, scaled on use: at a factor of 1.5 the box is 600 device pixels wide.
const int kClientWidth = 400;

} // namespace

// The base gets autoInit false because its constructor could not reach the overrides of this
// class. initUi() runs in this body instead, where virtual calls stop at this class: hooks
// overridden in a further subclass are not reached from here.
KLiteConfirmDlg::KLiteConfirmDlg(QWidget* parent) : KFrameWindow(parent, WindowType_Dialog, false)
{
    // Set before initUi(), so theme lookups made during the init already find the class name.
    setProperty(KDrawHelper::ObjectThemeClassName, QStringLiteral("KLiteConfirmDlg"));
    setWindowModality(Qt::ApplicationModal);
    initUi();
}

KLiteConfirmDlg::~KLiteConfirmDlg() = default;

// The number is taken as a set of bits: 12 is 0x04 | 0x08 and gives Yes and No.
int KLiteConfirmDlg::information(QWidget* parent, const QString& title, const QString& text,
                                 int buttons, const QIcon& icon)
{
    return information(parent, title, text, StandardButtons(buttons), icon);
}

int KLiteConfirmDlg::information(QWidget* parent, const QString& title, const QString& text,
                                 StandardButtons buttons, const QIcon& icon)
{
    // On the heap and guarded: the parent may be destroyed while the box runs (a logout
    // closing the window that asked), and it takes the box with it.
    QPointer<KLiteConfirmDlg> dlg = new KLiteConfirmDlg(parent);
    dlg->setWindowTitle(title);
    dlg->setText(text);
    dlg->setIcon(icon);
    if (buttons == NoButton)
        buttons = Ok;
    // The first button present in this fixed order becomes the default, whatever its bit value: Ok
    // | Cancel makes Ok the default, No | Cancel makes it No.
    bool first = true;
    for (StandardButton b : {Yes, No, Ok, Cancel, Close}) {
        if (!buttons.testFlag(b))
            continue;
        QPushButton* button = dlg->addButton(b);
        button->setDefault(first);
        first = false;
    }
    dlg->exec();
    // A null pointer here means the box was destroyed during its run, so no member may be read;
    // the caller gets the same answer as for Esc.
    if (!dlg)
        return RejectRole;
    const int role = dlg->clickedRole();
    delete dlg.data();
    return role;
}

void KLiteConfirmDlg::beforeInitUi()
{
    // This hook runs before the title bar and client exist, so there is no client size to keep yet
    // and setShadow() is told not to resize. updateMessage() sets the size later. Alpha 51 of 255
    // is 20% black.
    auto* shadow = new KLiteBoxShadow(this, 0, KLiteStyle::dpiScaled(8), KLiteStyle::dpiScaled(25),
                                      QColor(0, 0, 0, 51), 0);
    shadow->setRadius(KLiteStyle::dpiScaled(4));
    setShadow(shadow, false);
    setHasBorder(true);
}

KFrameClientWidget* KLiteConfirmDlg::createClientWidget()
{
    if (KFrameTitleBar* bar = titleBar())
        bar->setContentsMargins(KLiteStyle::dpiScaledMargins(24, 20, 20, 8));

    auto* client = new KFrameClientWidget(this, this);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(KLiteStyle::dpiScaledMargins(24, 8, 24, 24));
    column->setSpacing(KLiteStyle::dpiScaled(24));

    auto* message = new QHBoxLayout;
    message->setContentsMargins(0, 0, 0, 0);
    message->setSpacing(KLiteStyle::dpiScaled(12));
    m_iconLabel = new QLabel(client);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setFixedSize(KLiteStyle::dpiScaledSize(32, 32));
    m_iconLabel->setVisible(false);
    message->addWidget(m_iconLabel, 0, Qt::AlignTop);
    m_textLabel = new QLabel(client);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setWordWrap(true);
    // Markup in a message is shown as typed instead of being interpreted, so texts holding file
    // names or user input keep their angle brackets.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->addWidget(m_textLabel, 1);
    column->addLayout(message);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setContentsMargins(0, 0, 0, 0);
    m_buttonRow->setSpacing(KLiteStyle::dpiScaled(12));
    // The stretch stays first in the row and takes the spare width, which pushes the buttons added
    // after it to the right.
    m_buttonRow->addStretch(1);
    column->addLayout(m_buttonRow);
    return client;
}

void KLiteConfirmDlg::setText(const QString& text)
{
    m_text = text;
    updateMessage();
}

void KLiteConfirmDlg::setTitle(const QString& title)
{
    setWindowTitle(title);
}

void KLiteConfirmDlg::setIcon(const QIcon& icon)
{
    m_icon = icon;
    updateMessage();
}

// The button belongs to the client widget, while m_buttons keeps a plain pointer that
// onSkinChanged() walks later, so a button must not be deleted before the box. Both properties
// have to be set before applyButtonStyle(), which reads the style back.
QPushButton* KLiteConfirmDlg::addButton(const QString& text, int role, int style, bool isDefault)
{
    auto* button = new QPushButton(text, clientWidget());
    button->setProperty(kRoleProperty, role);
    button->setProperty(kStyleProperty, style);
    button->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default otherwise, and the focused one would take the
    // default over from the button marked here.
    button->setAutoDefault(false);
    button->setDefault(isDefault);
    button->setMinimumSize(KLiteStyle::dpiScaledSize(80, 30));
    button->setFixedHeight(KLiteStyle::dpiScaled(30));
    applyButtonStyle(button);
    connect(button, &QPushButton::clicked, this, &KLiteConfirmDlg::onButtonClicked);
    m_buttonRow->addWidget(button);
    m_buttons.append(button);
    updateMessage();
    return button;
}

QPushButton* KLiteConfirmDlg::addButton(StandardButton which)
{
    switch (which) {
    case Ok:
        return addButton(tr("OK"), AcceptRole, PrimaryStyle);
    case Cancel:
        return addButton(tr("Cancel"), CancelRole, NormalStyle);
    case Yes:
        return addButton(tr("Yes"), YesRole, PrimaryStyle);
    case No:
        return addButton(tr("No"), NoRole, NormalStyle);
    case Close:
        return addButton(tr("Close"), RejectRole, NormalStyle);
    case NoButton:
        break;
    }
    return nullptr;
}

int KLiteConfirmDlg::buttonRole(QPushButton* button) const
{
    // A null button, or one this box did not add, gives InvalidRole.
    if (!button || !m_buttons.contains(button))
        return InvalidRole;
    return button->property(kRoleProperty).toInt();
}

// Returns QDialog's result, not a role, and the numbers overlap: 1 means accepted here but
// RejectRole in clickedRole(). The reset keeps a second run ended by Esc from reporting the button
// of the first.
int KLiteConfirmDlg::exec()
{
    m_clickedRole = RejectRole;
    m_clickedButton = nullptr;
    return KFrameWindow::exec();
}

void KLiteConfirmDlg::onButtonClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    // Recorded before accept() or reject(), since those end the run and listeners to their signals
    // may ask for the role.
    m_clickedButton = button;
    m_clickedRole = buttonRole(button);
    switch (m_clickedRole) {
    case YesRole:
    case ApplyRole:
    case AcceptRole:
        accept();
        break;
    // Every other role rejects, including numbers outside the enum that a caller passed to
    // addButton().
    default:
        reject();
        break;
    }
}

void KLiteConfirmDlg::applyButtonStyle(QPushButton* button)
{
    const bool primary = button->property(kStyleProperty).toInt() == PrimaryStyle;
    const QString own =
        KDrawHelper::getObjectThemeClassName(this, QStringLiteral("KLiteConfirmDlg"));
    const QString suffix = primary ? QStringLiteral("-Primary") : QStringLiteral("-Normal");
    const QString cls = own + suffix;
    const QString base = QStringLiteral("KLiteConfirmDlg") + suffix;
    button->setProperty(KDrawHelper::ObjectThemeClassName, cls);

    auto color = [&](const QString& prop, const QColor& def) {
        return KFrameTheme::color(cls, base, prop, def);
    };
    auto hint = [&](const QString& prop, int def) {
        return KFrameTheme::hint(cls, base, prop, def);
    };
    const QColor bg =
        color(QStringLiteral("background"), primary ? QColor(0x41, 0x7f, 0xf9) : QColor(Qt::white));
    const QColor fg =
        color(QStringLiteral("text"), primary ? QColor(Qt::white) : QColor(0x36, 0x42, 0x5a));
    // Unthemed values fall back on the resting ones: the border on the background, hover and
    // pressed on the normal colours.
    const QColor border = color(QStringLiteral("border"), bg);
    // arg() fills the lowest marker left, so the calls must keep the order of the numbers; the
    // call with three colours fills %4 to %6. HexArgb keeps a colour's alpha.
    const QString css =
        QStringLiteral(
            "QPushButton{font-family:'Microsoft YaHei';font-size:%1px;border-radius:%2px;"
            "border:%3px solid %4;background-color:%5;color:%6;padding:0px %7px;}"
            "QPushButton:hover{background-color:%8;color:%9;}"
            "QPushButton:pressed{background-color:%10;color:%11;}"
            // The focused button is ringed: 3:1 or more against what the ring covers.
            "QPushButton:focus{border:%12px solid %13;}")
            .arg(KFrameTheme::font(cls, base, 12).pixelSize())
            .arg(KLiteStyle::dpiScaled(hint(QLatin1String(KDrawHelper::Prop_BorderRadius), 3)))
            .arg(hint(QLatin1String(KDrawHelper::Prop_BorderWidth), primary ? 0 : 1))
            .arg(border.name(QColor::HexArgb), bg.name(QColor::HexArgb), fg.name(QColor::HexArgb))
            .arg(KLiteStyle::dpiScaled(16))
            .arg(color(QStringLiteral("background-hover"), bg).name(QColor::HexArgb),
                 color(QStringLiteral("text-hover"), fg).name(QColor::HexArgb),
                 color(QStringLiteral("background-down"), bg).name(QColor::HexArgb),
                 color(QStringLiteral("text-down"), fg).name(QColor::HexArgb))
            .arg(std::max(1, KLiteStyle::dpiScaled(2)))
            .arg(color(QStringLiteral("focus"), fg).name(QColor::HexArgb));
    button->setStyleSheet(css);
}

void KLiteConfirmDlg::updateMessage()
{
    // The label is null until createClientWidget() has run.
    if (!m_textLabel)
        return;
    const QString cls =
        KDrawHelper::getObjectThemeClassName(this, QStringLiteral("KLiteConfirmDlg"));
    const QString base = QStringLiteral("KLiteConfirmDlg");
    const QFont f = KFrameTheme::font(cls, base, 14);
    m_textLabel->setFont(f);
    QPalette pal = m_textLabel->palette();
    pal.setColor(QPalette::WindowText,
                 KFrameTheme::color(cls, base, QLatin1String(KDrawHelper::Prop_Text), Qt::black));
    m_textLabel->setPalette(pal);
    m_textLabel->setText(m_text);

    // An icon made from a missing file is not null but offers no sizes; it counts as no icon, so
    // no gap is left for it.
    const bool hasIcon = !m_icon.isNull() && !m_icon.availableSizes().isEmpty();
    m_iconLabel->setVisible(hasIcon);
    if (hasIcon)
        m_iconLabel->setPixmap(m_icon.pixmap(m_iconLabel->size()));

    // The box is as wide as designed and as tall as its wrapped message needs.
    const int width = KLiteStyle::dpiScaled(kClientWidth);
    const QMargins cm = clientWidget()->layout()->contentsMargins();
    // At factor 1 the text gets 400 - 24 - 24 = 352 pixels, and with an icon 352 - 32 - 12 = 308.
    // The 12 must match the message row's spacing.
    int textWidth = width - cm.left() - cm.right();
    if (hasIcon)
        textWidth -= m_iconLabel->width() + KLiteStyle::dpiScaled(12);
    // Measured after font and text are set, as both decide the wrapping. An empty message still
    // gets one line's height.
    m_textLabel->setFixedSize(
        textWidth, std::max(m_textLabel->heightForWidth(textWidth), QFontMetrics(f).height()));
    // The layout caches its size hint; without this the height read below could be the one from
    // before the label changed.
    clientWidget()->layout()->invalidate();
    clientWidget()->layout()->activate();
    const int titleHeight = titleBar() ? titleBar()->sizeHint().height() : 0;
    setClientSize(width, titleHeight + clientWidget()->sizeHint().height());
}

void KLiteConfirmDlg::onSkinChanged()
{
    KFrameWindow::onSkinChanged();
    for (QPushButton* b : qAsConst(m_buttons))
        applyButtonStyle(b);
    // Comes last because a new font can wrap the message differently and change the height of the
    // box.
    updateMessage();
}
