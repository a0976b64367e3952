#pragma once
// A soft shadow for a top-level widget that cannot draw one itself (a window with a
// mask clips everything outside its shape). The border is a see-through, click-through
// window of its own that sits behind the target and follows it: moved, resized, shown
// and hidden with it, and deleted with it.

#include <QColor>
#include <QPointer>
#include <QWidget>

class KLiteBoxShadow;

class KShadowBorder : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KShadowBorder)

public:
    // width: how far the shadow reaches around the target, in device pixels.
    explicit KShadowBorder(QWidget* target, int width = 20,
                           const QColor& color = QColor(0, 0, 0, 51));
    ~KShadowBorder() override;

    QWidget* target() const;
    int borderWidth() const { return m_width; }
    // Corner radius of the target's shape, so the shadow hugs a rounded mask.
    void setRadius(int radius);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<QWidget> m_target;
    int m_width;
    KLiteBoxShadow* m_shadow = nullptr;
};
