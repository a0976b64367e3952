/*
 * Builds one row's label and switch as late as possible, on the first show or when the keyboard
 * focus is sent to the switch, and holds m_state as the value that counts until then. A state set
 * early waits in m_state, and initUi() copies it to the new switch. A click comes back through
 * onCheckStateChanged(), which stores the state and then emits stateChanged(), while setState()
 * stays silent, so an owner can put a switch back from inside its own handler.
 */
#include "kauthlistviewitem.h"

#include "kauthbuttonstyle.h"
#include "kdrawhelper.h"
#include "klitestyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

KAuthListViewItem::KAuthListViewItem(const QString& scope, const QString& label, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_label(label)
{
}

KAuthListViewItem::~KAuthListViewItem() = default;

void KAuthListViewItem::setState(int state)
{
    m_state = state;
    if (m_checkBox) {
        // Without the blocker, setCheckState() would run onCheckStateChanged() and the row would
        // report a change as if the user had clicked.
        const QSignalBlocker blocker(m_checkBox);
        m_checkBox->setCheckState(Qt::CheckState(state));
    }
}

void KAuthListViewItem::focusSwitch()
{
    // The check box does not exist before initUi(). The flag is shared with showEvent(), so a row
    // built here is not given a second layout when it is shown later.
    if (!m_initialised) {
        m_initialised = true;
        initUi();
    }
    m_checkBox->setFocus(Qt::OtherFocusReason);
}

void KAuthListViewItem::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        initUi();
    }
    QWidget::showEvent(event);
}

void KAuthListViewItem::initUi()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(KLiteStyle::dpiScaledMargins(0, 0, 24, 0));
    row->setSpacing(0);

    const QString themeClass = KDrawHelper::getObjectThemeClassName(this, QString());
    m_text = new QLabel(m_label, this);
    m_text->setStyleSheet(opensdk::labelStyle(themeClass));
    m_text->setFixedSize(KLiteStyle::dpiScaledSize(200, 28));
    row->addWidget(m_text);
    row->addStretch();

    m_checkBox = new QCheckBox(this);
    m_checkBox->setCursor(Qt::PointingHandCursor);
    // The switch has no text of its own: it is named after its privilege.
    m_checkBox->setAccessibleName(m_label);
    // Colours fall back in a chain: a theme without a focus colour uses the text colour, and one
    // without a text colour uses black.
    const QColor text = KDrawHelper::getColorFromTheme(
        themeClass, QLatin1String(KDrawHelper::Prop_Text), QColor(Qt::black));
    const QColor focus = KDrawHelper::getColorFromTheme(themeClass, QStringLiteral("focus"), text);
    const int ring = std::max(1, KLiteStyle::dpiScaled(2));
    const QString unchecked = QStringLiteral(":/open_chk_uncheck.svg");
    const QString checked = QStringLiteral(":/open_chk_check.svg");
    // Each literal is filled by its own arg() calls before the two are joined, so %1 is the
    // indicator's width in the first and the ring's width in the second.
    m_checkBox->setStyleSheet(
        QStringLiteral(
            "QCheckBox::indicator{width:%1px;height:%2px;}QCheckBox::indicator:unchecked{image:"
            "url(%3);}QCheckBox::indicator:unchecked:hover{image:url(%3);}QCheckBox::indicator:"
            "unchecked:pressed{image:url(%3);}QCheckBox::indicator:checked{image:url(%4);}"
            "QCheckBox::indicator:checked:hover{image:url(%4);}QCheckBox::indicator:checked:"
            "pressed{image:url(%4);}")
            .arg(KLiteStyle::dpiScaled(30))
            .arg(KLiteStyle::dpiScaled(17))
            .arg(unchecked, checked) +
        // A ring around the switch while it has the focus; the same room, unpainted,
        // while it has not, so nothing moves.
        QStringLiteral("QCheckBox{border:%1px solid transparent;border-radius:%2px;padding:%1px;"
                       "spacing:0px;}QCheckBox:focus{border-color:%3;}")
            .arg(ring)
            .arg(KLiteStyle::dpiScaled(12))
            .arg(focus.name()));
    // Set before the connection below, so a row that starts switched on is built without emitting
    // stateChanged().
    m_checkBox->setCheckState(Qt::CheckState(m_state));
    row->addWidget(m_checkBox);
    connect(m_checkBox, &QCheckBox::stateChanged, this, &KAuthListViewItem::onCheckStateChanged);
}

void KAuthListViewItem::onCheckStateChanged(int state)
{
    // After a click m_state still has the old value, for example 0 when 2 arrives. It is stored
    // before the signal goes out, so a receiver that reads state() sees the new value.
    if (state != m_state)
        setState(state);
    // Always told, so the list can ask again for a switch it put back.
    emit stateChanged(state);
}
