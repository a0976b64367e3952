#pragma once
// The MDI area of a main window, and the widget of each sub-window: a sheet grid of
// one document, carrying the document's identity.

#include <QMdiArea>
#include <QWidget>

#include "kcoredocument.h"

class QTableWidget;
class KCoreView;
class KCoreDocument;

class KMdiArea : public QMdiArea
{
    Q_OBJECT
public:
    explicit KMdiArea(QWidget* parent = nullptr);
    ~KMdiArea() override;

    // subWindowList() in creation order, as QMdiArea gives it.
protected:
    void changeEvent(QEvent* event) override;

private:
    Q_DISABLE_COPY(KMdiArea)
};

class KxSubWindow : public QWidget
{
    Q_OBJECT
public:
    // Takes a reference on document for its lifetime.
    explicit KxSubWindow(KCoreDocument* document, QWidget* parent = nullptr);
    ~KxSubWindow() override;

    IKCoreDocument* coreDocument() const;
    // The view of this sub-window (no reference added).
    IKView* coreView() const;
    QTableWidget* grid() const { return m_grid; }

protected:
    // Closing the sub-window (its tab's close button, Ctrl+F4) closes the workbook the
    // application's way, so its filters hear of it.
    void closeEvent(QCloseEvent* event) override;

private:
    Q_DISABLE_COPY(KxSubWindow)
    KCoreDocument* m_document;
    KCoreView* m_view;
    QTableWidget* m_grid;
};
