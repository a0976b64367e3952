#include "kplaintext.h"

#include <QTextDocument> // Qt::mightBeRichText

namespace KPlainText
{

QString toolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

} // namespace KPlainText
