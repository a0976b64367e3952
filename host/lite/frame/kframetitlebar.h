#pragma once
// The title bar of a frame window: the window's icon and title, a close button and,
// for minimisable windows, a minimise button. Dragging it moves the window.

#include <QPoint>
#include <QPointer>
#include <QWidget>

class KFrameWindow;
class QAbstractButton;
class QLabel;
class QHBoxLayout;

class KFrameTitleBar : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KFrameTitleBar)

public:
    enum TitleFlag {
        TitleFlag_None = 0x0,
        TitleFlag_Title = 0x1,
        TitleFlag_Icon = 0x2,
        TitleFlag_Close = 0x4,
        TitleFlag_Minimize = 0x8,
    };
    Q_DECLARE_FLAGS(TitleFlags, TitleFlag)

    // draggable: pressing and dragging the bar moves the window.
    KFrameTitleBar(QWidget* parent, KFrameWindow* window, int flags, bool draggable = true);
    ~KFrameTitleBar() override;

    KFrameWindow* frameWindow() const;
    TitleFlags titleFlags() const { return m_flags; }
    bool isDraggable() const { return m_draggable; }
    void setDraggable(bool draggable) { m_draggable = draggable; }

    QString themeClass() const;
    QLabel* titleLabel() const { return m_title; }
    QAbstractButton* closeButton() const { return m_close; }
    QAbstractButton* minimizeButton() const { return m_minimize; }

    // Re-reads font and colours (after a skin switch or a new theme class).
    void updateTheme();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateTitle();

    QPointer<KFrameWindow> m_window;
    TitleFlags m_flags;
    bool m_draggable = true;
    bool m_dragging = false;
    QPoint m_pressOffset;
    QHBoxLayout* m_layout = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_minimize = nullptr;
    QAbstractButton* m_close = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(KFrameTitleBar::TitleFlags)
