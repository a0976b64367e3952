/*
 * Falls back to the frame window as Qt parent when none is given, and looks its theme class up
 * afresh on each call.
 */
#include "kframeclientwidget.h"

#include "kdrawhelper.h"
#include "kframewindow.h"

KFrameClientWidget::KFrameClientWidget(QWidget* parent, KFrameWindow* window)
    : QWidget(parent ? parent : window), m_window(window)
{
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
