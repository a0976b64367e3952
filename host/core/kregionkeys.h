#pragma once
// The keys that take the keyboard focus from one region of a main window to another,
// so that the ribbon and the task pane are reached without a mouse:
//   F6 / Shift+F6    sheet -> ribbon -> task pane -> sheet (and back); a region that is
//                    not shown is passed over
//   F10, or Alt      the ribbon's tab bar; pressed in the ribbon, back to the sheet
//   (pressed and released alone)
//   Escape           in the ribbon: back to the sheet

#include <QObject>

class KxMainWindow;
class QWidget;

class KRegionKeys : public QObject
{
    Q_OBJECT
public:
    enum Region { NoRegion = -1, Sheet, Ribbon, TaskPane };
    Q_ENUM(Region)

    // Watches the keys of window's widgets (an application event filter), for as long
    // as window lives.
    explicit KRegionKeys(KxMainWindow* window);
    ~KRegionKeys() override;

    // The region widget is in; NoRegion outside the window's regions.
    Region regionOf(const QWidget* widget) const;
    // The region of the widget with the keyboard focus.
    Region currentRegion() const;
    // Puts the focus into region: the sheet's grid, the ribbon's tab bar, the task
    // pane's page. False when the region is not shown.
    bool focusRegion(Region region);
    // Into the next (step 1) or previous (step -1) region that is shown.
    void cycle(int step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isShown(Region region) const;
    QWidget* taskPaneTarget() const;
    void toggleRibbon();

    KxMainWindow* m_window;
    // Alt went down, and nothing else has happened since.
    bool m_altAlone = false;
};
