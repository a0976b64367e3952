// The bridge's way back into a page: calls of page functions (callbacks), the host's
// console notes and the drop of a function the host let go. An answer goes to the
// document it was meant for only: each entry point checks its serial.

#include "kjsbridgepage.h"

#include "kjsscripttext.h"

#include <QJsonDocument>
#include <QWebEngineScript>
#include <algorithm>
#include <climits>

namespace
{

// Callback texts of at least this many characters in all are not written into the
// dispatching script: the page takes them through the prompt channel. A script string
// of megabytes costs the engine more to scan and compile than the text costs to cross.
constexpr qsizetype kParkedText = 64 * 1024;

} // namespace

void KJsBridgePage::dispatchCallback(quint64 doc, qint64 id, const QJsonArray& args)
{
    if (doc != m_serial)
        return;
    if (m_callDepth > 0) {
        m_answersDuringCall.append(QJsonArray{double(id), args});
        return;
    }
    const QByteArray json = QJsonDocument(args).toJson(QJsonDocument::Compact);
    QString code;
    code.reserve(m_dispatcher.size() + json.size() + 48);
    appendDispatchOpening(code, doc, id);
    code += QString::fromUtf8(json);
    code += u')';
    runJavaScript(code, QWebEngineScript::MainWorld);
}

// "dispatcher(doc,id," : every answer script starts so; its arguments follow.
void KJsBridgePage::appendDispatchOpening(QString& code, quint64 doc, qint64 id) const
{
    code += m_dispatcher;
    code += u'(';
    code += QString::number(doc);
    code += u',';
    code += QString::number(id);
    code += u',';
}

bool KJsBridgePage::dispatchCallbackTexts(quint64 doc, qint64 id, const VARIANT* args, int count)
{
    // Answers that come during a page call travel with its reply, as wire values.
    if (doc != m_serial || m_callDepth > 0)
        return false;
    qsizetype size = m_dispatcher.size() + 48;
    for (int i = 0; i < count; ++i) {
        if (args[i].vt != VT_BSTR)
            return false;
        size += int(SysStringLen(args[i].bstrVal)) + 16;
    }
    if (size >= kParkedText)
        return dispatchParkedTexts(doc, id, args, count);
    QString code;
    code.reserve(int(std::min<qsizetype>(size + size / 16, INT_MAX / 2)));
    appendDispatchOpening(code, doc, id);
    code += u'[';
    for (int i = 0; i < count; ++i) {
        if (i)
            code += u',';
        code += QLatin1String("[\"s\",'");
        if (args[i].bstrVal &&
            !kjs::appendScriptString(code, args[i].bstrVal, int(SysStringLen(args[i].bstrVal))))
            return false;
        code += QLatin1String("']");
    }
    code += QLatin1String("])");
    runJavaScript(code, QWebEngineScript::MainWorld);
    return true;
}

bool KJsBridgePage::dispatchParkedTexts(quint64 doc, qint64 id, const VARIANT* args, int count)
{
    QVector<QStringView> texts;
    for (int i = 0; i < count; ++i) {
        texts.append(QStringView(args[i].bstrVal, qsizetype(SysStringLen(args[i].bstrVal))));
        if (!kjs::promptCarries(texts.last()))
            return false;
    }
    dispatchParked(doc, id, texts);
    return true;
}

bool KJsBridgePage::dispatchLargeText(quint64 doc, qint64 id, const QString& text)
{
    if (doc != m_serial || m_callDepth > 0 || text.size() < kParkedText ||
        !kjs::promptCarries(text))
        return false;
    dispatchParked(doc, id, {text}, &text);
    return true;
}

void KJsBridgePage::dispatchParked(quint64 doc, qint64 id, const QVector<QStringView>& texts,
                                   const QString* kept)
{
    // The script names each text by a random key, and its length; a page that calls the
    // dispatcher itself cannot name one, so it neither takes nor reorders an answer.
    QStringList keys;
    QString code;
    appendDispatchOpening(code, doc, id);
    code += u'[';
    for (int i = 0; i < texts.size(); ++i) {
        keys.append(kjs::randomHex(16));
        if (i)
            code += u',';
        code += QLatin1String("[\"t\",\"");
        code += keys.last();
        code += QLatin1String("\",");
        code += QString::number(texts.at(i).size());
        code += u']';
    }
    code += QLatin1String("])");
    runJavaScript(code, QWebEngineScript::MainWorld);
    // Kept (a copy, unless it is the caller's QString) while the page starts the script:
    // its take cannot come before this returns to the event loop.
    for (int i = 0; i < texts.size(); ++i)
        m_parked.insert(keys.at(i), ParkedText{kept ? *kept : texts.at(i).toString(), 0});
}

void KJsBridgePage::reportToConsole(const QString& text)
{
    if (!m_context)
        return;
    // Inside a call it goes back with the reply, in order with the page's own code.
    if (m_callDepth > 0) {
        m_notesDuringCall.append(text);
        return;
    }
    dispatchCallback(m_serial, 0, QJsonArray{QJsonArray{QStringLiteral("s"), text}});
}

void KJsBridgePage::dropCallback(quint64 doc, qint64 id)
{
    if (doc != m_serial)
        return;
    runJavaScript(QStringLiteral("%1(%2,%3,null)").arg(m_dispatcher).arg(doc).arg(id),
                  QWebEngineScript::MainWorld);
}
