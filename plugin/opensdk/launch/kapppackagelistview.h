#pragma once
// The package chooser's list: a view over KAppPackageListModel painted by
// KAppPackageDelegate. A click on a package (or Enter on the one the keyboard is on)
// asks to run it; the pointer over a package shows its shadow and a pointing hand.

#include "opensdk/launch/applaunchinfo.h"

#include <QListView>

class KAppPackageDelegate;
class KAppPackageListModel;

class KAppPackageListView : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY(KAppPackageListView)

public:
    explicit KAppPackageListView(QWidget* parent = nullptr);
    ~KAppPackageListView() override;

    KAppPackageListModel* packageModel() const { return m_model; }
    KAppPackageDelegate* packageDelegate() const { return m_delegate; }
    void setTitleColor(const QColor& color);
    // The package row drawn with its shadow (under the pointer, or reached by keyboard);
    // -1 when none.
    int highlightedRow() const;
    // Puts the keyboard on the first package, highlighted, so arrows and Enter work at
    // once; false when the list holds none.
    bool focusFirstPackage();

signals:
    void runApp(opensdk::AppLaunchInfo info);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void highlight(int row);
    bool isPackage(const QModelIndex& index) const;

    KAppPackageListModel* m_model;
    KAppPackageDelegate* m_delegate;
};
