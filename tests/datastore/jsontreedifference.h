/*
 * Walks two trees side by side and returns at the first difference, with the path that leads to
 * it, for instance "$/data/0: values differ". Each level checks type, offsets and comments before
 * it goes into the members, so the outermost difference is the one reported.
 */
#pragma once
// Where two jsoncpp trees part: type, member names, values, comments or the source
// offsets the reader gave each value, as a path of member names and indexes; empty when they do
// not.

#include <QString>

#include <json/value.h>

inline QString jsonTreeDifference(const Json::Value& a, const Json::Value& b,
                                  const QString& path = QStringLiteral("$"))
{
    if (a.type() != b.type())
        return path + QStringLiteral(": type %1 vs %2").arg(a.type()).arg(b.type());
    if (a.getOffsetStart() != b.getOffsetStart() || a.getOffsetLimit() != b.getOffsetLimit())
        return path + QStringLiteral(": offsets %1-%2 vs %3-%4")
                          .arg(a.getOffsetStart())
                          .arg(a.getOffsetLimit())
                          .arg(b.getOffsetStart())
                          .arg(b.getOffsetLimit());
    for (const Json::CommentPlacement at :
         {Json::commentBefore, Json::commentAfterOnSameLine, Json::commentAfter})
        if (a.getComment(at) != b.getComment(at))
            return path + QStringLiteral(": comments differ");
    if (a.isArray() || a.isObject()) {
        // Equal sizes let the loop below test only the first iterator for its end.
        if (a.size() != b.size())
            return path + QStringLiteral(": %1 vs %2 members").arg(a.size()).arg(b.size());
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            if (i.key() != j.key())
                return path + QStringLiteral(": member names differ");
            const QString step =
                a.isObject() ? QString::fromStdString(i.name()) : QString::number(i.index());
            const QString d = jsonTreeDifference(*i, *j, path + '/' + step);
            if (!d.isEmpty())
                return d;
        }
        // The members have been compared one by one, so the containers need no comparison of their
        // own.
        return QString();
    }
    return a == b ? QString() : path + QStringLiteral(": values differ");
}
