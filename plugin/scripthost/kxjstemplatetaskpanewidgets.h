#pragma once
// The content of a main window's "Zuzev Aredurad" task-pane item: a stack of panes,
// one per workbook shown in that window; each pane holds one script browser widget.

#include <QWidget>

class QStackedLayout;

namespace tmplhost
{

class KxJsTemplateBrowserWidget;

class KxJsTemplateTaskPaneBrowserWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KxJsTemplateTaskPaneBrowserWidget)

public:
    explicit KxJsTemplateTaskPaneBrowserWidget(QWidget* parent = nullptr);
    ~KxJsTemplateTaskPaneBrowserWidget() override;

    // The page's address: handed to the browser widget, which loads it once shown.
    void setUrl(const QString& url);
    KxJsTemplateBrowserWidget* browser() const { return m_browser; }

private:
    KxJsTemplateBrowserWidget* m_browser;
};

class KxJsTemplateTaskPaneWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KxJsTemplateTaskPaneWidget)

public:
    explicit KxJsTemplateTaskPaneWidget(QWidget* parent = nullptr);
    ~KxJsTemplateTaskPaneWidget() override;

    // Puts the pane into the stack (once) and in front.
    void showBrowser(KxJsTemplateTaskPaneBrowserWidget* pane);
    void removeBrowser(KxJsTemplateTaskPaneBrowserWidget* pane);
    bool holds(KxJsTemplateTaskPaneBrowserWidget* pane) const;
    KxJsTemplateTaskPaneBrowserWidget* currentPane() const;

private:
    QStackedLayout* m_stack;
};

} // namespace tmplhost
