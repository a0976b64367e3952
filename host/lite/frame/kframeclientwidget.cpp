/*
 * Ties a content widget to its frame window, which also serves as parent when none is given, and
 * names the theme class under which the content's look is found.
 */
#include "kframeclientwidget.h"

#include "kdrawhelper.h"
#include "kframewindow.h"
#include "kliteaccessible.h"

KFrameClientWidget::KFrameClientWidget(QWidget* parent, KFrameWindow* window)
    : QWidget(parent ? parent : window), m_window(window)
{
    // Its painted actions are read out with its child widgets.
    KLiteAccessible::install();
}

KFrameClientWidget::~KFrameClientWidget() = default;

KFrameWindow* KFrameClientWidget::mainwindow() const
{
    return m_window;
}

QString KFrameClientWidget::themeClass() const
{
    return KDrawHelper::getObjectThemeClassName(this, QStringLiteral("KFrameClientWidget"));
}
