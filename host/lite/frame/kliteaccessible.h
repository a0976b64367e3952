#pragma once
// What assistive technology (a screen reader over AT-SPI) is told about the lite UI. The
// painted actions of a frame client widget are not widgets: without this they would be
// invisible to a screen reader although their texts are part of what the window says.
// A plain widget that plays a part (a pop-up window that is a dialog, a toast that is an
// alert) can be given that role instead of the anonymous "client area" Qt reports. An
// alert is read out when it shows: Qt's AT-SPI bridge passes on a widget that starts
// showing, and screen readers speak an alert that does.

#include <QAccessible>

class QAbstractItemView;
class QWidget;

namespace KLiteAccessible
{

// Makes the interfaces known to Qt; once, any thread before the first query. The frame
// classes call it themselves.
void install();

// The role a plain QWidget reports (Dialog, AlertMessage, ...). Meant for widgets without
// an interface of their own: a label or a button keeps the one Qt gives it.
void setRole(QWidget* widget, QAccessible::Role role);

// An item view whose rows are widgets (QListWidget::setItemWidget) is read as a list of
// those widgets: Qt would offer its empty cells, and the row widgets would hang off its
// viewport, out of reach of a screen reader walking down from the window. Each row widget
// is a list item named by its accessibleName.
void setItemWidgetsAccessible(QAbstractItemView* view);

} // namespace KLiteAccessible
