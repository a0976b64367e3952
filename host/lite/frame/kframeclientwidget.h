#pragma once
// The content area of a frame window, below its title bar. The frame paints the
// background, so a client only draws its own items (painted actions, child widgets).

#include <QPointer>
#include <QWidget>

class KFrameWindow;

class KFrameClientWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KFrameClientWidget)

public:
    KFrameClientWidget(QWidget* parent, KFrameWindow* window);
    ~KFrameClientWidget() override;

    // The frame window this client belongs to (null once that window is gone).
    KFrameWindow* mainwindow() const;
    QString themeClass() const;

private:
    QPointer<KFrameWindow> m_window;
};
