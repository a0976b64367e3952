#pragma once
// The border line of a frame window. A click-through child kept above the window's
// other children, so that a child reaching the window's edge (a list with no right
// margin) does not paint over the line.

#include <QColor>
#include <QWidget>

class KFrameBorder : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(KFrameBorder)

public:
    explicit KFrameBorder(QWidget* window);
    ~KFrameBorder() override;

    void setLine(const QColor& color, int width, int radius);
    QColor color() const { return m_color; }
    int lineWidth() const { return m_width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    int m_width = 1;
    int m_radius = 0;
};
