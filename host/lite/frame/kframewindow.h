#pragma once
// A frameless top-level window of the lite UI: its own title bar above a client widget,
// a drawn box shadow and an optional border. Subclasses shape it through three hooks that
// the init calls in this order: beforeInitUi(), createTitleBar(), createClientWidget().
// The init runs on the first show (or exec()), so a subclass may fill its own fields after
// construction and still see them in its hooks. A dialog-type window runs modally with
// exec() and ends accepted or rejected; Esc and the close button reject it.

#include <QDialog>
#include <QPointer>
#include <QSize>

class KFrameBorder;
class KFrameTitleBar;
class KFrameClientWidget;
class KLiteBoxShadow;
class QVBoxLayout;

class KFrameWindow : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(KFrameWindow)

public:
    enum WindowTypeFlag {
        WindowType_Normal = 0x0,
        // A dialog: modal runs, Esc rejects, centred over its parent, close button only.
        WindowType_Dialog = 0x1,
        // Adds a minimise button to the title bar.
        WindowType_Minimizable = 0x2,
    };
    Q_DECLARE_FLAGS(WindowTypes, WindowTypeFlag)

    // autoInit false: the subclass calls initUi() itself (at the end of its constructor).
    explicit KFrameWindow(QWidget* parent = nullptr, WindowTypes types = WindowType_Dialog,
                          bool autoInit = true);
    // Same, with the type as the plain number callers pass.
    KFrameWindow(QWidget* parent, int types, bool autoInit = true);
    ~KFrameWindow() override;

    WindowTypes windowTypes() const { return m_types; }
    // The title bar flags that fit this window's type (see KFrameTitleBar::TitleFlag).
    int windowTitleFlags() const;

    // Runs the hooks once; later calls do nothing.
    void initUi();
    bool isUiInitialized() const { return m_initialized; }

    KFrameTitleBar* titleBar() const;
    KFrameClientWidget* clientWidget() const;

    // Size of the window without its shadow: title bar plus client. Device pixels.
    QSize clientSize() const { return m_clientSize; }
    void setClientSize(const QSize& size);
    void setClientSize(int width, int height) { setClientSize(QSize(width, height)); }
    // The client area's place in the window (inside the shadow's margins).
    QRect clientRect() const;

    // The window keeps the shadow's margins around its client and paints it there.
    // adjustGeometry: resize the window now so the client keeps its size. Where windows
    // cannot be see-through the shadow is kept but not drawn, and takes no room.
    void setShadow(KLiteBoxShadow* shadow, bool adjustGeometry = true);
    KLiteBoxShadow* shadow() const;

    bool hasBorder() const { return m_hasBorder; }
    void setHasBorder(bool hasBorder);

    void setVisible(bool visible) override;

signals:
    // The window's colours were re-read (skin switch).
    void themeChanged();

protected:
    virtual void beforeInitUi();
    virtual KFrameTitleBar* createTitleBar();
    virtual KFrameClientWidget* createClientWidget();

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

protected slots:
    virtual void onSkinChanged();

private:
    void construct(WindowTypes types, bool autoInit);
    void applyGeometry();
    // A dialog's first place: centred over its parent's window, on that window's screen.
    void placeOverParent();
    // The shadow while windows can be see-through, else none.
    KLiteBoxShadow* drawnShadow() const;
    int frameRadius() const;
    // The border line follows the frame's theme, size and children.
    void updateBorder();

    WindowTypes m_types;
    bool m_autoInit = true;
    bool m_initialized = false;
    bool m_hasBorder = false;
    bool m_translucent = true;
    QSize m_clientSize;
    QString m_themedSkin;
    QPointer<KLiteBoxShadow> m_shadow;
    QPointer<KFrameTitleBar> m_titleBar;
    QPointer<KFrameClientWidget> m_clientWidget;
    QVBoxLayout* m_layout = nullptr;
    QPointer<KFrameBorder> m_border;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(KFrameWindow::WindowTypes)
