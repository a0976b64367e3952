#pragma once
// A script page's "Inspect" entry: the view's context menu is the engine's own with
// "Inspect" added, which opens QtWebEngine's DevTools for the page in a window of its own
// (one per page, raised when asked again; F12 and Ctrl+Shift+I open it too). The window
// goes with the page.

#include <QObject>
#include <QPointer>
#include <QWebEngineView>

class QMenu;
class QPoint;

class KPageInspector : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(KPageInspector)

public:
    // A child of view.
    explicit KPageInspector(QWebEngineView* view);
    ~KPageInspector() override;

    // The engine's context menu for the current context, with "Inspect".
    QMenu* createContextMenu(QWidget* parent = nullptr);
    // Opens (or raises) the DevTools window; with element, on the element last
    // right-clicked.
    void inspect(bool element = false);
    QWebEngineView* devToolsView() const { return m_devTools; }

private:
    void showContextMenu(const QPoint& pos);

    QWebEngineView* m_view;
    QPointer<QWebEngineView> m_devTools;
};
