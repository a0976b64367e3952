#pragma once
// The "Zuzev Aredurad" item of a main window's task-pane container: visible while the
// active workbook has a pane; its content is the window's stack of panes.

#include "taskpane/kxtaskpanecommand.h"

#include <QPointer>

class KxMainWindow;

namespace tmplhost
{

class KJsTemplateTaskPaneManager;
class KxJsTemplateTaskPaneWidget;

class KxJsTemplateTaskPaneCommand : public KxTaskPaneCommand
{
    Q_OBJECT
    Q_DISABLE_COPY(KxJsTemplateTaskPaneCommand)

public:
    KxJsTemplateTaskPaneCommand(KxMainWindow* window, KJsTemplateTaskPaneManager* manager);
    ~KxJsTemplateTaskPaneCommand() override;

    void update() override;
    KxTaskPaneCommand* clone() override { return nullptr; }
    bool trigger() override;
    QWidget* createExtendedWidget(QWidget* parent) override;

    KxJsTemplateTaskPaneWidget* contentWidget() const { return m_content; }

private:
    QPointer<KxMainWindow> m_window;
    QPointer<KxJsTemplateTaskPaneWidget> m_content;
    QPointer<KJsTemplateTaskPaneManager> m_manager;
};

} // namespace tmplhost
