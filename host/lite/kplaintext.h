#pragma once
// Qt shows a tool tip, and a label left to guess, as rich text whenever its text looks
// like markup. Outside text (a file name, a package's address, a server's words) that
// does is escaped here into a paragraph that shows it exactly as it is; labels that
// show outside text are set to Qt::PlainText instead.

#include <QString>

namespace KPlainText
{

QString toolTip(const QString& text);

} // namespace KPlainText
